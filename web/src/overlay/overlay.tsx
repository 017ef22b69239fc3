// The status overlay page: the pill, following the window theme the main window picks.
import { render } from "preact";
import "../shared/tokens.css";
import "./overlay.css";
import { OverlayPage } from "./OverlayPage";

const root = document.getElementById("overlay-root");
if (root) render(<OverlayPage />, root);
