// The name and description a screen reader is given for a control, worked out the way WebKitGTK
// does for the cases the pages use: aria-labelledby, then aria-label, then the text of the label
// element around the control, where every control inside it, the named one too, counts with its
// own label, its value or its placeholder.
function textOf(node: Node): string {
  if (node.nodeType === Node.TEXT_NODE) return node.textContent ?? "";
  if (!(node instanceof Element) || node.getAttribute("aria-hidden") === "true") return "";
  const label = node.getAttribute("aria-label");
  if (label) return ` ${label} `;
  if (node instanceof HTMLInputElement || node instanceof HTMLTextAreaElement) return ` ${node.value || node.placeholder} `;
  return [...node.childNodes].map(textOf).join("");
}

const tidy = (text: string) => text.replace(/\s+/g, " ").trim();

function byIds(element: Element, attribute: string): string | null {
  const ids = element.getAttribute(attribute);
  if (!ids) return null;
  const parts = ids.split(/\s+/).map((id) => element.ownerDocument.getElementById(id)).filter((e): e is HTMLElement => e !== null);
  return parts.length > 0 ? tidy(parts.map((part) => part.textContent ?? "").join(" ")) : null;
}

export function accessibleName(element: Element): string {
  const labelledBy = byIds(element, "aria-labelledby");
  if (labelledBy !== null) return labelledBy;
  const label = element.getAttribute("aria-label");
  if (label) return tidy(label);
  const around = element.closest("label");
  return around ? tidy(textOf(around)) : "";
}

export function accessibleDescription(element: Element): string {
  return byIds(element, "aria-describedby") ?? "";
}
