// Why the output windows are not drawn by the native engine, where the user
// looks for it: the outputs list and the settings' native render row.
import type { NativeRenderBlock } from "../engine/native_eligibility";
import { useI18n } from "../i18n/I18nProvider";

export function NativeRoadNote({ block, className }: { block: NativeRenderBlock | null; className: string }) {
  const { t } = useI18n();
  if (!block || block.kind === "engine-off") return null;
  let text: string;
  if (block.kind === "no-surface") text = t("native.offRoadNoSurface");
  else if (block.reason === "missing") text = t("native.offRoadMissing", block.name);
  else if (block.reason === "converting") text = t("native.offRoadConverting", block.name);
  else text = t("native.offRoadNoHap", block.name);
  return (
    <p className={className} role="status" data-native-block={block.kind === "clip" ? block.reason : block.kind}>
      {text}
    </p>
  );
}
