// The PMEX terminal's client, rules and views.
export * from "../services/pmexGateway";
export * from "./rules";
export * from "./history";
export * from "./orderForm";
export * from "./live";
export * from "./refresh";
