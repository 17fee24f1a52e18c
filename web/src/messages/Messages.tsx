// The client's OMS messages and price alerts.
import { useState } from "react";

import { cellText, count, redactValue } from "../accountsCommon";
import { errorText, useAsync } from "../format";
import { BusyButton } from "../orders/BusyButton";
import { fieldsOf } from "../panelKit";
import { changePriceAlert, markMessageRead, readMessages, useServices } from "../services";
import { finiteNumber, isRecord, present } from "../services/values";
import { FlashBox, PanelLoadNote, type Flash } from "../table";
import { MESSAGE_LIMIT, alertBody, messageIdentity, messageList, metaLine, type AlertForm, type Message } from "./model";
import "./messages.css";

const EMPTY_FORM: AlertForm = { symbol: "", condition: "above", targetPrice: "", note: "" };

const countOrDash = (value: unknown) => (finiteNumber(value) === undefined ? "—" : count(value));

export function Messages() {
  const { oms } = useServices();
  const inbox = useAsync(async () => {
    const answer = redactValue(await readMessages(oms));
    return { answer, messages: messageList(answer) };
  }, [oms]);
  const [flash, setFlash] = useState<Flash | null>(null);
  const [form, setForm] = useState<AlertForm>(EMPTY_FORM);

  const act = async (send: () => Promise<unknown>, done: string) => {
    try {
      await send();
      setFlash({ ok: true, text: done });
    } catch (e) {
      setFlash({ ok: false, text: errorText(e) });
    }
    inbox.reload();
  };
  const refuse = (text: string) => () => Promise.reject(new Error(text));

  if (inbox.loading || inbox.error || !inbox.data) return <PanelLoadNote loading={inbox.loading} error={inbox.error} />;
  const { answer, messages } = inbox.data;
  const summary = isRecord(answer) && isRecord(answer.summary) ? answer.summary : {};
  const total = present(summary.total) ? countOrDash(summary.total) : count(messages.length);

  const markRead = (m: Message) => {
    const key = messageIdentity(m);
    return act(present(key) ? () => markMessageRead(oms, key) : refuse("Message has no key."), "Marked read");
  };
  const disable = (m: Message) => {
    const alertId = present(m.id) ? m.id : m.key;
    return act(
      present(alertId) ? () => changePriceAlert(oms, { action: "disable", alertId }) : refuse("Alert has no id."),
      "Alert disabled",
    );
  };
  const field = fieldsOf(form, setForm);

  return (
    <div className="messages-panel">
      <FlashBox flash={flash} />
      <p className="messages-note">
        Unread: {countOrDash(summary.unread)} / {total}
      </p>
      <section className="messages-block">
        <h3>Create price alert</h3>
        <div className="form-row">
          <label>
            Symbol <input placeholder="OGDC" {...field("symbol")} />
          </label>
          <label>
            Condition
            <select {...field("condition")}>
              <option value="above">Above</option>
              <option value="below">Below</option>
              <option value="equals">Equals</option>
            </select>
          </label>
          <label>
            Target <input type="number" step={0.01} {...field("targetPrice")} />
          </label>
          <label>
            Note <input {...field("note")} />
          </label>
          <BusyButton loadingText="Creating…" onClick={() => act(() => changePriceAlert(oms, alertBody(form)), "Price alert created")}>
            Create
          </BusyButton>
        </div>
      </section>
      {messages.length === 0 ? (
        <p className="messages-note">No messages.</p>
      ) : (
        <ul className="msg-list">
          {messages.slice(0, MESSAGE_LIMIT).map((m, i) => (
            <li className="msg-item" key={i}>
              <div className="msg-meta">{metaLine(m)}</div>
              <b>{present(m.title) ? cellText(m.title) : "—"}</b>
              {present(m.details) && <div className="messages-note">{cellText(m.details)}</div>}
              <div className="form-row">
                {m.isRead !== true && (
                  <BusyButton loadingText="Saving…" onClick={() => markRead(m)}>
                    Mark read
                  </BusyButton>
                )}
                {m.category === "price_alert" && (
                  <BusyButton loadingText="Disabling…" onClick={() => disable(m)}>
                    Disable alert
                  </BusyButton>
                )}
              </div>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
