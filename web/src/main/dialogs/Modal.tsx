// The dimmed layer a dialog sits on. Focus stays inside the dialog while it is open: Tab and
// Shift+Tab go round its own controls, and the dialog takes the focus when it opens. When it
// closes, the focus goes back where it was (the dialog beneath, for a notice over the guide)
// instead of falling to the page's body, where keys reach nothing.
import type { ComponentChildren } from "preact";
import { useEffect, useRef } from "preact/hooks";

const Focusable = 'button:not(:disabled), input:not(:disabled), select:not(:disabled), textarea:not(:disabled), [tabindex]:not([tabindex="-1"])';

// WebKitGTK names Shift+Tab's key (the X keysym ISO_Left_Tab) "Unidentified"; only its code
// still says Tab.
function isTabPress(event: KeyboardEvent): boolean {
  return event.key === "Tab" || event.code === "Tab";
}

export function Modal({
  role = "dialog",
  labelledBy,
  small,
  id,
  initialFocus,
  children,
}: {
  role?: "dialog" | "alertdialog" | undefined;
  labelledBy: string;
  small?: boolean | undefined;
  id?: string | undefined;
  // A selector inside the dialog for the control that gets the focus first.
  initialFocus?: string | undefined;
  children: ComponentChildren;
}) {
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const dialog = box.current;
    if (!dialog) return;
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const focusFirst = () => ((initialFocus && dialog.querySelector<HTMLElement>(initialFocus)) || dialog).focus();
    focusFirst();
    // A window brought forward (a second launch does that) may hand its focus to the page's
    // body; the dialog takes it back.
    const onWindowFocus = () => {
      if (!dialog.contains(document.activeElement)) focusFirst();
    };
    window.addEventListener("focus", onWindowFocus);
    return () => {
      window.removeEventListener("focus", onWindowFocus);
      // Only when the focus went down with the dialog: a control the user moved to stays focused.
      const lost = document.activeElement === null || document.activeElement === document.body ||
        dialog.contains(document.activeElement);
      if (lost && before && before !== document.body && before.isConnected) before.focus();
    };
    // Once, when the dialog opens: the first focus and the one handed back on closing belong to
    // the opening, and a control the user has moved to since keeps the focus.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const onKeyDown = (event: KeyboardEvent) => {
    if (!isTabPress(event) || !box.current) return;
    // A part of the dialog that is kept but not shown (a step of the guide) is inert.
    const items = [...box.current.querySelectorAll<HTMLElement>(Focusable)].filter((item) => !item.closest("[inert]"));
    if (items.length === 0) return;
    const first = items[0]!;
    const last = items[items.length - 1]!;
    const active = document.activeElement;
    if (event.shiftKey && (active === first || active === box.current)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && active === last) {
      event.preventDefault();
      first.focus();
    }
  };

  return (
    <div class="scrim">
      <div
        ref={box}
        id={id}
        class={small ? "modal modal-sm" : "modal"}
        role={role}
        aria-modal="true"
        aria-labelledby={labelledBy}
        tabIndex={-1}
        onKeyDown={onKeyDown}
      >
        {children}
      </div>
    </div>
  );
}
