// The Dashboard panel.
export { Dashboard } from "./Dashboard";
export { chooseAccount, dashboardView, type DashboardView } from "./model";
