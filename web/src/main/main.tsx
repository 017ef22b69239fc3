import { render } from "preact";
import { beginSettingsSession } from "../shared/settings_session";
import { applyTheme, loadTheme } from "../shared/theme";
import { MainApp } from "./MainApp";
import "./main.css";

// Before the first drawing, so the window never flashes the other theme.
applyTheme(loadTheme());
beginSettingsSession();
const root = document.getElementById("root");
if (root) render(<MainApp />, root);
