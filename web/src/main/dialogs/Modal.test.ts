// @vitest-environment happy-dom
// Where the focus goes when a dialog closes: back to where it was before it opened.
import { h, render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { Modal } from "./Modal";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});
afterEach(() => {
  render(null, root);
  root.remove();
});

function page(opened: { guide: boolean; notice: boolean }) {
  return h("div", null, [
    h("button", { id: "open-guide", key: "b" }, "Open guide"),
    opened.guide &&
      h(Modal, {
        labelledBy: "g", id: "guide", initialFocus: "#guide-next", key: "g",
        children: h("button", { id: "guide-next" }, "Continue"),
      }),
    opened.notice &&
      h(Modal, {
        labelledBy: "n", id: "notice", initialFocus: "#notice-ok", key: "n",
        children: h("button", { id: "notice-ok" }, "Got it"),
      }),
  ]);
}

async function show(opened: { guide: boolean; notice: boolean }) {
  await act(async () => render(page(opened), root));
}

describe("a closing dialog", () => {
  it("gives the focus back to the dialog beneath it, then to the control that had it before", async () => {
    await show({ guide: false, notice: false });
    document.querySelector<HTMLElement>("#open-guide")!.focus();
    await show({ guide: true, notice: false });
    expect(document.activeElement?.id).toBe("guide-next");

    await show({ guide: true, notice: true });
    expect(document.activeElement?.id).toBe("notice-ok");
    await show({ guide: true, notice: false });
    expect(document.activeElement?.id).toBe("guide-next");

    await show({ guide: false, notice: false });
    expect(document.activeElement?.id).toBe("open-guide");
  });

  it("leaves the focus where the user moved it meanwhile", async () => {
    await show({ guide: false, notice: false });
    const outside = document.createElement("input");
    document.body.appendChild(outside);
    try {
      document.querySelector<HTMLElement>("#open-guide")!.focus();
      await show({ guide: false, notice: true });
      outside.focus();
      await show({ guide: false, notice: false });
      expect(document.activeElement).toBe(outside);
    } finally {
      outside.remove();
    }
  });
});

describe("Tab in an open dialog", () => {
  async function openDialog() {
    await act(async () =>
      render(
        h("div", null, [
          h("button", { id: "behind", key: "b" }, "Behind"),
          h(Modal, {
            labelledBy: "d", id: "dialog", key: "d",
            children: [h("button", { id: "first", key: "1" }, "Back"), h("button", { id: "last", key: "2" }, "Continue")],
          }),
        ]),
        root,
      ),
    );
  }

  // WebKitGTK reports Shift+Tab with the key "Unidentified" and the code "Tab".
  it.each([
    { press: "Tab", key: "Tab", shiftKey: false, from: "last", to: "first" },
    { press: "Shift+Tab", key: "Tab", shiftKey: true, from: "first", to: "last" },
    { press: "Shift+Tab as WebKitGTK reports it", key: "Unidentified", shiftKey: true, from: "first", to: "last" },
  ])("$press on the $from control goes round to the $to one", async ({ key, shiftKey, from, to }) => {
    await openDialog();
    const start = document.getElementById(from)!;
    start.focus();
    const event = new KeyboardEvent("keydown", { key, code: "Tab", shiftKey, bubbles: true, cancelable: true });
    start.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(document.activeElement?.id).toBe(to);
  });
});
