// The window a dragged tab hovers over: it reads the source's hover records from the
// channel, marks where the tab would land and writes that zone down for the source.
import type { DockviewApi } from "dockview-react";

import { listenToChannel, releaseDropZone, sessionLive, writeDropZone, type TabDragHover } from "./dragChannel";
import { screenToClient } from "./dragGeometry";
import { currentWindow, cursorPosition } from "./dragWindows";
import { clearDropMarks, dropSurfaceAt, markDropSurface } from "./dropMarks";

export interface DropTargetOptions {
  api: DockviewApi;
  ownLabel: string;
  /** The running drag ended in some window. */
  onSessionEnded: () => void;
}

function hoversHere(record: TabDragHover | null, ownLabel: string): record is TabDragHover {
  return record !== null && record.allowed && !record.clear && record.targetLabel === ownLabel && sessionLive(record.sessionId);
}

export class TabDropTarget {
  private readonly stopListening: () => void;

  constructor(private readonly options: DropTargetOptions) {
    this.stopListening = listenToChannel({
      hover: (record) => void this.onHover(record),
      sessionEnded: () => {
        this.stop();
        options.onSessionEnded();
      },
    });
  }

  dispose(): void {
    this.stopListening();
  }

  /** Takes down this window's marks and its drop zone. */
  private stop(): void {
    clearDropMarks();
    releaseDropZone(this.options.ownLabel);
  }

  private async onHover(record: TabDragHover | null): Promise<void> {
    const { api, ownLabel } = this.options;
    if (!hoversHere(record, ownLabel)) return this.stop();
    try {
      const w = await currentWindow();
      const inner = await w.innerPosition();
      const scale = await w.scaleFactor();
      if (!sessionLive(record.sessionId)) return this.stop();
      let sx = record.screenX;
      let sy = record.screenY;
      if (sx === null || sy === null) {
        const c = await cursorPosition();
        sx = c.x;
        sy = c.y;
      }
      if (!sessionLive(record.sessionId)) return this.stop();
      const p = screenToClient(sx, sy, inner, scale);
      const hit = dropSurfaceAt(api, p.x, p.y);
      if (!hit) return this.stop();
      writeDropZone({
        targetLabel: ownLabel,
        surface: hit.surface,
        direction: hit.direction,
        referencePanelId: hit.referencePanelId,
        at: Date.now(),
      });
      markDropSurface(hit, p.x, record.title ?? "");
    } catch {
      // A hover that cannot be placed marks nothing.
    }
  }
}
