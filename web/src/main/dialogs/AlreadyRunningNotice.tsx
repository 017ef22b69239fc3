import { useEffect, useState } from "preact/hooks";
import { isInShell, listen } from "../../shared/bridge";
import { LogoMark } from "../components/Brand";
import { Modal } from "./Modal";

// Opened by every "second-instance" event; an open notice stays open, one "Got it" closes it.
export function AlreadyRunningNotice({ onOpenChange }: { onOpenChange?: (open: boolean) => void }) {
  const [open, setOpen] = useState(false);

  useEffect(() => onOpenChange?.(open), [open, onOpenChange]);

  useEffect(() => {
    if (!isInShell()) return;
    let stop: (() => Promise<void>) | null = null;
    let live = true;
    void listen("second-instance", () => setOpen(true)).then((unlisten) => {
      if (live) stop = unlisten;
      else void unlisten();
    });
    return () => {
      live = false;
      void stop?.();
    };
  }, []);

  if (!open) return null;
  return (
    <Modal role="alertdialog" labelledBy="already-running-title" small id="already-running" initialFocus="#already-running-ok">
      <LogoMark size={36} />
      <div class="stack">
        <h2 class="modal-title" id="already-running-title">
          Kestro is already running
        </h2>
        <p class="modal-text">
          Only one copy of Kestro can run at a time, because both would answer the same hotkeys. The copy you just
          opened was closed and this one was brought forward instead.
        </p>
      </div>
      <div class="modal-foot">
        <span class="spacer" />
        <button type="button" class="btn btn-primary" id="already-running-ok" onClick={() => setOpen(false)}>
          Got it
        </button>
      </div>
    </Modal>
  );
}
