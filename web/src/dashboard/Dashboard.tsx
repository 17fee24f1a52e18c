// The signed-in client's one-screen overview: portfolio, buying power and exposure, the
// market session, the trade gateway and the day's order flow.
import { useAppFields, useAppStore } from "../app/store";
import { useAsync } from "../format";
import { readDashboard, useServices } from "../services";
import { PanelLoadNote } from "../table";
import { chooseAccount, dashboardView } from "./model";
import "./dashboard.css";

export function Dashboard() {
  const { selectedAccountCode } = useAppFields("selectedAccountCode");
  const { stateRef, patch } = useAppStore();
  const { oms } = useServices();
  // Loads once per display; an account change elsewhere does not reload it.
  const load = useAsync(async () => {
    const answer = await readDashboard(oms);
    const state = stateRef.current;
    const code = chooseAccount(answer, state.selectedAccountCode, state.user?.accountCodes);
    patch({ selectedAccountCode: code });
    return answer;
  }, []);

  if (load.loading || load.error) {
    return (
      <div className="dashboard-panel">
        <PanelLoadNote loading={load.loading} error={load.error} />
      </div>
    );
  }
  const v = dashboardView(load.data, selectedAccountCode);
  return (
    <div className="dashboard-panel">
      <div className="dash-header">
        Account: <b>{v.accountLabel}</b> · source: {v.source}
      </div>
      <div className="dash-cards">
        <div className="dash-card">
          <div className="dash-label">Portfolio value</div>
          <div className="dash-value">{v.portfolioValue}</div>
        </div>
        <div className="dash-card">
          <div className="dash-label">Buying power</div>
          <div className="dash-value">{v.buyingPower}</div>
          <div className="dash-sub">
            {v.exposureLine === null ? (
              "Exposure unavailable"
            ) : (
              <>
                <span className="dash-dot dash-dot-exposure">●</span> {v.exposureLine}
              </>
            )}
          </div>
        </div>
        <div className="dash-card">
          <div className="dash-label">Market session</div>
          <div className="dash-value">{v.session}</div>
          <div className="dash-sub">{v.symbols} symbols active</div>
        </div>
        <div className="dash-card">
          <div className="dash-label">Gateway</div>
          <div className="dash-value">{v.gateway}</div>
          <div className="dash-sub">{v.pending} active orders</div>
        </div>
      </div>
      <div className="dash-second">
        <div className="dash-card dash-card-wide">
          <div className="dash-label">Order flow</div>
          <div className="dash-flow">
            <span>
              <span className="dash-dot dash-dot-outstanding">●</span> Outstanding
            </span>
            <span>{v.outstanding} orders</span>
          </div>
          <div className="dash-flow">
            <span>Filled / executed</span>
            <span>{v.filled} today</span>
          </div>
          <div className="dash-flow">
            <span>Rejected</span>
            <span>{v.rejected} today</span>
          </div>
        </div>
        <div className="dash-card dash-card-wide dash-exposure">
          <div className="dash-big">{v.exposureBig}</div>
          <div className="dash-label">Buying power exposure</div>
          <div className="dash-sub">{v.available}</div>
        </div>
      </div>
    </div>
  );
}
