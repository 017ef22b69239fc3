// The status overlay. Its interface comes later; for now it mounts an empty root and follows the
// window theme the main window picks.
import { render } from "preact";
import { followTheme } from "../shared/theme";
import "../shared/tokens.css";

function Overlay() {
  return null;
}

followTheme();
const root = document.getElementById("overlay-root");
if (root) render(<Overlay />, root);
