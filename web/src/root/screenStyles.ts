// The style sheets of the screens past sign-in, taken into the page's one style sheet ahead
// of the theme, where their rules have always stood: the screens' script loads later, and
// rules of equal weight must keep their order.
import "../table/table.css";
import "../orders/orders.css";
import "../pmex/pmex.css";
import "../depth/depth.css";
import "../logs/logs.css";
import "../watch/watch.css";
import "dockview/dist/styles/dockview.css";
import "../workspace/workspace.css";
import "../workspace/windows.css";
