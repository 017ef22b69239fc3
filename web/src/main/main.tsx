import { render } from "preact";
import { applyTheme } from "../shared/theme";
import { App } from "./App";
import "./main.css";

applyTheme(document);
const root = document.getElementById("root");
if (root) render(<App />, root);
