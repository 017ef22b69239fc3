// The review window. Its interface comes later; for now it mounts an empty root, follows the
// window theme and already depends on the command wrappers it will read its data through.
import { render } from "preact";
import { isInShell } from "../shared/store";
import { followTheme } from "../shared/theme";
import "../shared/tokens.css";

function Review() {
  return null;
}

followTheme();
// Lets styles tell the shell from a plain browser preview during development.
document.documentElement.dataset["shell"] = isInShell() ? "yes" : "no";
const root = document.getElementById("review-root");
if (root) render(<Review />, root);
