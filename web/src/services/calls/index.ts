// Named OMS calls: the views pass typed values, and only the services know the paths.
export * from "./tradeSession";
export * from "./orders";
export * from "./accounts";
export * from "./reports";
export * from "./desk";
export * from "./market";
