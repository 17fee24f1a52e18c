export { useAccountLoad, type AccountContext } from "./useAccountLoad";
export { Card, Cards, Options } from "./Card";
export { fieldsOf } from "./fields";
