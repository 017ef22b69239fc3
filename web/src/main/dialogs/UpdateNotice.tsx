import { CircleArrowUp } from "lucide-preact";
import { noticeTitle } from "../update_texts";

export function UpdateNotice({
  version,
  progress,
  onDetails,
}: {
  version: string;
  // Absent unless installing; null while the download's size is unknown.
  progress?: number | null | undefined;
  onDetails: () => void;
}) {
  const installing = progress !== undefined;
  const title = noticeTitle(installing ? { status: "installing", progress } : { status: "available", info: { version, notes: "" } });
  return (
    <div class="update-notice" id="update-notice" role="status">
      <button
        type="button"
        class="update-notice-icon"
        title={`Kestro ${version} is available`}
        aria-label={`Kestro ${version} is available`}
        onClick={onDetails}
      >
        <CircleArrowUp size={18} aria-hidden="true" />
      </button>
      <div class="update-notice-text">
        <span class="update-notice-title">{title}</span>
        {!installing && (
          <button type="button" class="update-notice-link" onClick={onDetails}>
            What's new
          </button>
        )}
      </div>
    </div>
  );
}
