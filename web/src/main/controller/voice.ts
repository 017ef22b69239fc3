// Voice input as the main controller carries it: the dialog's open flag, the window the voice
// hotkey noted, the trigger and the paste of a transcript. The dialog and the speech-to-text
// client come later; until then the trigger opens the (empty) dialog state and notes the window.
//
// Contract kept by any replacement of this file: `useVoice(ports)` is a hook called once per
// render of the main page with the controller's `addLog`; it answers the six members below,
// which the controller puts into the context record unchanged.

import { useCallback, useState } from "preact/hooks";
import { captureForegroundWindow, pasteIntoApp, type WindowHandle } from "../../shared/commands";
import type { AddLog, Setter } from "./context";

export interface VoicePorts {
  addLog: AddLog;
}

export interface Voice {
  showVoiceModal: boolean;
  setShowVoiceModal: Setter<boolean>;
  voiceTargetHwnd: WindowHandle;
  setVoiceTargetHwnd: Setter<WindowHandle>;
  handleVoiceTrigger: () => Promise<void>;
  handleVoiceSuccess: (text: string, hwnd: WindowHandle) => Promise<void>;
}

export function useVoice({ addLog }: VoicePorts): Voice {
  const [showVoiceModal, setShowVoiceModal] = useState(false);
  const [voiceTargetHwnd, setVoiceTargetHwnd] = useState<WindowHandle>(0);

  const handleVoiceTrigger = useCallback(async () => {
    const hwnd = await captureForegroundWindow();
    setVoiceTargetHwnd(hwnd);
    setShowVoiceModal(true);
    addLog(`Voice Input Mode triggered for HWND ${hwnd}`, "hotkey");
  }, [addLog]);

  const handleVoiceSuccess = useCallback(
    async (text: string, hwnd: WindowHandle) => {
      setShowVoiceModal(false);
      addLog(`Voice Transcribed: "${text}"`, "success");
      addLog(`Pasting transcribed text to HWND ${hwnd}...`, "info");
      await pasteIntoApp(hwnd, text, "auto", { original: "", mode: "voice" });
      addLog("Pasted Voice STT text into target app!", "success");
    },
    [addLog],
  );

  return {
    showVoiceModal,
    setShowVoiceModal,
    voiceTargetHwnd,
    setVoiceTargetHwnd,
    handleVoiceTrigger,
    handleVoiceSuccess,
  };
}
