// The workspace's top bar: brand, exchange, panel menu, mode and banner, user, access
// token and sign-out.
import { useEffect, useRef, useState } from "react";

import { exchangeUser, useAppFields, useAppStore } from "../app/store";
import { useServices } from "../services";
import { useBusy } from "../format";
import { workspaceModeBadge } from "../workspace/modeBadge";
import { FitText } from "./FitText";
import { useFitAtWord } from "./fitText";
import { signOut } from "./signOut";

export interface PanelEntry {
  id: string;
  title: string;
  category?: string;
}

export interface AppToolbarProps {
  panels: readonly PanelEntry[];
  openPanels: ReadonlySet<string> | readonly string[];
  closedPanelIds: readonly string[];
  onOpenPanel: (id: string) => void;
  onResetLayout: () => void;
  onOpenAccessToken: () => void;
}

const SEARCH_PLACEHOLDER = "Search symbol, order, news…";

function isOpen(open: AppToolbarProps["openPanels"], id: string): boolean {
  return open instanceof Set ? open.has(id) : (open as readonly string[]).includes(id);
}

function ViewMenu(props: AppToolbarProps) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [open]);

  const groups: [string, PanelEntry[]][] = [
    ["Terminal", props.panels.filter((p) => p.category !== "app")],
    ["Application", props.panels.filter((p) => p.category === "app")],
  ];
  const recent = props.closedPanelIds
    .filter((id) => !isOpen(props.openPanels, id))
    .map((id) => props.panels.find((p) => p.id === id))
    .filter((p): p is PanelEntry => Boolean(p));

  const pick = (id: string) => {
    props.onOpenPanel(id);
    setOpen(false);
  };

  return (
    <div className="qm-view-menu" ref={box}>
      <button type="button" className="qm-tool-btn" aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen((v) => !v)}>
        View
      </button>
      {open && (
        <div className="qm-menu" role="menu">
          <div className="qm-menu-heading">Open panel</div>
          {groups
            .filter(([, list]) => list.length > 0)
            .map(([name, list]) => (
              <div key={name} className="qm-menu-group">
                <div className="qm-menu-sub">{name}</div>
                {list.map((p) => {
                  const on = isOpen(props.openPanels, p.id);
                  return (
                    <button
                      key={p.id}
                      type="button"
                      role="menuitem"
                      className={`qm-menu-item${on ? " is-open" : ""}`}
                      onClick={() => pick(p.id)}
                    >
                      {on ? `${p.title} ✓` : p.title}
                    </button>
                  );
                })}
              </div>
            ))}
          {recent.length > 0 && (
            <>
              <div className="qm-menu-divider" role="separator" />
              <div className="qm-menu-heading">Recently closed</div>
              {recent.map((p) => (
                <button key={p.id} type="button" role="menuitem" className="qm-menu-item" onClick={() => pick(p.id)}>
                  + {p.title}
                </button>
              ))}
            </>
          )}
          <div className="qm-menu-divider" role="separator" />
          <button
            type="button"
            role="menuitem"
            className="qm-menu-item"
            onClick={() => {
              props.onResetLayout();
              setOpen(false);
            }}
          >
            Reset to default layout
          </button>
        </div>
      )}
    </div>
  );
}

export function AppToolbar(props: AppToolbarProps) {
  const app = useAppFields("selectedExchange", "liveEnabled", "tradable", "simBanner", "user", "pmexUser");
  const services = useServices();
  const { patch, stateRef, resetSession } = useAppStore();
  const exchange = app.selectedExchange ?? "PSX";
  const psx = exchange !== "PMEX";
  const [search, setSearch] = useState("");
  const [busy, run] = useBusy();
  // Each exchange shows its own session: the OMS user, banner and engine state belong to PSX.
  const user = exchangeUser(app);
  const banner = psx ? app.simBanner.text : "";
  const badge = workspaceModeBadge(services.traits.badge, psx ? app : { liveEnabled: false, tradable: false });
  const searchRef = useRef<HTMLInputElement>(null);
  const placeholder = useFitAtWord(SEARCH_PLACEHOLDER, searchRef, searchRef);

  return (
    <header className="qm-toolbar">
      <div className="qm-toolbar-left">
        <div className="qm-tb-brand">
          <span className="qm-tb-badge">QM</span>
          <span className="qm-tb-name">
            Quill <span className="qm-accent">Moor</span>
          </span>
        </div>
        <span className={`qm-ex-pill qm-pill-${exchange.toLowerCase()}`}>● {exchange}</span>
        <button type="button" className="qm-tool-btn" title="Switch Market (PSX / PMEX)" onClick={() => patch({ selectedExchange: null })}>
          Switch
        </button>
        {psx && (
          <>
            <input
              ref={searchRef}
              className="qm-tb-search"
              type="search"
              placeholder={placeholder}
              title={placeholder === SEARCH_PLACEHOLDER ? undefined : SEARCH_PLACEHOLDER}
              aria-label="Global search"
              value={search}
              onChange={(e) => setSearch(e.target.value)}
            />
            <ViewMenu {...props} />
          </>
        )}
      </div>

      <div className="qm-toolbar-center">
        <span className="qm-mode-badge" data-tone={badge.tone} title={banner || undefined}>
          <span className={`qm-dot qm-dot-${badge.tone}`} aria-hidden="true" />
          {badge.text}
        </span>
        {banner && (
          <FitText
            id="sim-banner"
            className="qm-sim-banner"
            slotClassName="qm-sim-banner-slot"
            text={banner}
            style={{ color: app.simBanner.color }}
          />
        )}
      </div>

      <div className="qm-toolbar-right">
        <div className="qm-user-chip">
          <FitText id="user-name" className="qm-user-name" text={user?.displayName || user?.username || "—"} />
          <span id="user-role" className="qm-user-role">
            {user?.role || "client"}
          </span>
        </div>
        {psx && (
          <button id="access-token-btn" type="button" className="qm-tool-btn" onClick={props.onOpenAccessToken}>
            Access token
          </button>
        )}
        <button
          id="logout-btn"
          type="button"
          className="qm-tool-btn qm-logout"
          disabled={busy}
          onClick={() => run(() => signOut(stateRef, resetSession, services))}
        >
          {busy ? "Logging out…" : "Log out"}
        </button>
      </div>
    </header>
  );
}
