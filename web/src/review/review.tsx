// The review popup's page, following the window theme the main window picks.
import { render } from "preact";
import { beginSettingsSession } from "../shared/settings_session";
import { isInShell } from "../shared/store";
import "../shared/tokens.css";
import "../shared/buttons.css";
import "./review.css";
import { ReviewPage } from "./ReviewPage";

// Lets styles tell the shell from a plain browser preview during development.
document.documentElement.dataset["shell"] = isInShell() ? "yes" : "no";
beginSettingsSession();
const root = document.getElementById("review-root");
if (root) render(<ReviewPage />, root);
