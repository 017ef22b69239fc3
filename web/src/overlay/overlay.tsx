// The status overlay. Its interface comes later; for now it mounts an empty root so the window,
// its transparency and its script loading can be exercised.
import { render } from "preact";
import { applyTheme } from "../shared/theme";
import "../shared/tokens.css";

function Overlay() {
  return null;
}

applyTheme(document);
const root = document.getElementById("overlay-root");
if (root) render(<Overlay />, root);
