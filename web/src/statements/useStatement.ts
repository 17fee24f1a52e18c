// The state of one statement panel: its account, the last rows, loading, error and the
// export outcome. Loads and exports go through the facade only.
import { useCallback, useEffect, useRef, useState } from "react";

import { accountCodeText, redactText, settleAccount, useFollowedAccount } from "../accountsCommon";
import { useAppFields, useAppStore } from "../app/store";
import { errorText } from "../format";
import { todayIso } from "../quotes/kitHelpers";
import { exportReport, readReportData, useServices, type AccountRecord } from "../services";
import type { JsonRecord } from "../services/values";
import { exportOutcome, reportRows, type StatementConfig } from "./model";

export interface Outcome {
  ok: boolean;
  text: string;
}

export interface StatementState {
  accounts: AccountRecord[];
  account: string | null;
  rows: JsonRecord[];
  loading: boolean;
  loaded: boolean;
  error: string | null;
  outcome: Outcome | null;
  choose: (code: string) => void;
  /** Posts the report; `filter` is the panel's filter of the moment. */
  fetch: (filter: Record<string, unknown>) => Promise<void>;
  exportAs: (kind: "csv" | "pdf", filter?: Record<string, unknown>) => Promise<void>;
  /** Loads the accounts again (and, for the daily report, the report). */
  refresh: () => void;
}

const NO_ACCOUNT = "No account selected.";

/** An account to send: the chosen one, else the session's stand-in (design mode's demo account). */
function sendable(code: string | null, standIn: string | null): string | null {
  return accountCodeText(code) ?? standIn;
}

export function useStatement(config: StatementConfig, secrets: () => string[] = () => []): StatementState {
  const { selectedAccountCode, serverUrl } = useAppFields("selectedAccountCode", "serverUrl");
  const { stateRef, patch, resetSession } = useAppStore();
  const { oms, showcase, endsOmsSession } = useServices();
  const standIn = showcase.standInAccount;
  const { epoch: followEpoch, settled } = useFollowedAccount(selectedAccountCode);
  const [accounts, setAccounts] = useState<AccountRecord[]>([]);
  const choice = useRef<string | null>(null);
  const [account, setAccount] = useState<string | null>(null);
  const [rows, setRows] = useState<JsonRecord[]>([]);
  const [loading, setLoading] = useState(false);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const [refreshes, setRefreshes] = useState(0);
  const exporting = useRef(false);
  const generation = useRef(0);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // The secrets as they are when a text is hidden: callers pass a new function each render.
  const latestSecrets = useRef(secrets);
  latestSecrets.current = secrets;
  const hide = useCallback((text: string) => redactText(text, latestSecrets.current()), []);

  // The accounts for the drop-down; a failure leaves it as it was.
  const settleFromLoader = useCallback(async (): Promise<{ code: string | null; clientCode: string | null }> => {
    const state = stateRef.current;
    const loaded = await oms.loadAccounts({
      selectedAccountCode: state.selectedAccountCode,
      selectedClientCode: state.selectedClientCode,
      user: state.user,
    });
    if (!mounted.current) return loaded;
    setAccounts(loaded.accounts);
    const code =
      config.kind === "accountStatement"
        ? settleAccount(state.selectedAccountCode, choice.current, loaded.code)
        : settleAccount(choice.current, loaded.code, state.selectedAccountCode);
    choice.current = code;
    setAccount(code);
    if (config.kind !== "dailyTradeReport" && !state.selectedAccountCode && code !== null) {
      settled(code);
      patch({ selectedAccountCode: code });
    }
    return loaded;
  }, [config.kind, settled, patch, stateRef, oms]);

  const post = useCallback(
    async (accountCode: string | null, filter: Record<string, unknown>) => {
      const mine = ++generation.current;
      setLoading(true);
      setError(null);
      try {
        const code = sendable(accountCode, standIn);
        if (code === null) throw new Error(NO_ACCOUNT);
        const answer = await readReportData(oms, { accountCode: code, activeTab: config.activeTab, filter });
        if (generation.current !== mine || !mounted.current) return;
        setRows(reportRows(answer, config.activeTab));
        setLoaded(true);
      } catch (e) {
        if (generation.current === mine && mounted.current) setError(hide(errorText(e)));
      } finally {
        if (generation.current === mine && mounted.current) setLoading(false);
      }
    },
    [config.activeTab, hide, oms, standIn],
  );

  // The daily report loads by itself; the others only fill their drop-down.
  useEffect(() => {
    if (config.kind === "dailyTradeReport") {
      const mine = ++generation.current;
      setLoading(true);
      setError(null);
      void (async () => {
        try {
          const loaded = await oms.loadAccounts({
            selectedAccountCode: stateRef.current.selectedAccountCode,
            selectedClientCode: stateRef.current.selectedClientCode,
            user: stateRef.current.user,
          });
          if (generation.current !== mine || !mounted.current) return;
          if (loaded.code !== null) {
            settled(loaded.code);
            patch({ selectedAccountCode: loaded.code, selectedClientCode: loaded.clientCode });
          }
          await post(loaded.code ?? stateRef.current.selectedAccountCode, { date: todayIso() });
        } catch (e) {
          if (generation.current === mine && mounted.current) {
            setError(errorText(e));
            setLoading(false);
          }
        }
      })();
    } else {
      settleFromLoader().catch(() => undefined);
    }
  }, [followEpoch, serverUrl, config.kind, refreshes, oms, settled, patch, stateRef, post, settleFromLoader]);

  const choose = useCallback(
    (code: string) => {
      choice.current = code;
      setAccount(code);
      patch({ selectedAccountCode: code });
    },
    [patch],
  );

  // A second press while a report loads (a double click) sends nothing more.
  const busy = useRef(false);
  const fetch = useCallback(
    async (filter: Record<string, unknown>) => {
      if (busy.current) return;
      busy.current = true;
      try {
        await post(choice.current ?? stateRef.current.selectedAccountCode, filter);
      } finally {
        busy.current = false;
      }
    },
    [post, stateRef],
  );

  // One export at a time: a double click on Save exports once.
  const exportAs = useCallback(
    async (kind: "csv" | "pdf", filter?: Record<string, unknown>) => {
      if (exporting.current) return;
      exporting.current = true;
      setOutcome(null);
      try {
        const code = sendable(
          config.kind === "dailyTradeReport"
            ? stateRef.current.selectedAccountCode
            : (choice.current ?? stateRef.current.selectedAccountCode),
          standIn,
        );
        if (code === null) {
          setOutcome({ ok: false, text: NO_ACCOUNT });
          return;
        }
        const body: Record<string, unknown> = { accountCode: code, activeTab: config.activeTab, reportType: config.activeTab };
        if (filter) body.filter = filter;
        const result = await exportReport(oms, kind, body);
        // An ended session on an export signs out like any other call; UAT mode has no
        // OMS session to end, so there the export's own failure shows.
        if (endsOmsSession && result && typeof result.authError === "string" && result.authError !== "") {
          resetSession();
          return;
        }
        if (mounted.current) setOutcome(exportOutcome(result));
      } catch (e) {
        if (mounted.current) setOutcome({ ok: false, text: hide(errorText(e)) });
      } finally {
        exporting.current = false;
      }
    },
    [config.activeTab, config.kind, hide, resetSession, stateRef, oms, standIn, endsOmsSession],
  );

  const refresh = useCallback(() => setRefreshes((n) => n + 1), []);

  return { accounts, account, rows, loading, loaded, error, outcome, choose, fetch, exportAs, refresh };
}
