// A text that takes the room it is given and, where that is too little, ends at a word
// with an ellipsis; the whole text stays in its title and for assistive technology.
import { useRef, type CSSProperties } from "react";

import { useFitAtWord } from "./fitText";

export interface FitTextProps {
  text: string;
  id?: string;
  className: string;
  style?: CSSProperties;
  /** The class of an element around the text that takes the room left to it; without one,
   *  the text's own max-width is its room. */
  slotClassName?: string;
}

export function FitText({ text, id, className, style, slotClassName }: FitTextProps) {
  const ref = useRef<HTMLSpanElement>(null);
  const slot = useRef<HTMLSpanElement>(null);
  const shown = useFitAtWord(text, ref, slotClassName ? slot : undefined);
  // The whole text stays the element's text; a shortened face is drawn over it by style.
  const body = (
    <span
      id={id}
      ref={ref}
      className={shown ? `${className} qm-fit` : `${className} qm-fit is-unfit`}
      title={text}
      style={style}
      data-short={shown && shown !== text ? shown : undefined}
    >
      <span className="qm-fit-full">{text}</span>
    </span>
  );
  if (!slotClassName) return body;
  return (
    <span className={slotClassName} ref={slot}>
      {body}
    </span>
  );
}
