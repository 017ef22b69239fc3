// The page-side binding of the shell's window interface, loaded on demand: the one window setter
// the pages may call.
import { invoke } from "./bridge";

export function setWindowBackgroundColor(red: number, green: number, blue: number): Promise<unknown> {
  return invoke("window.set_background_color", { color: `rgba(${red},${green},${blue},1)` });
}
