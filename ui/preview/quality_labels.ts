// The four render qualities in menu order, with the key of each one's text.
import type { RenderQuality } from "../project/model";
import type { TranslationKey } from "../i18n/en";

export const QUALITY_LEVELS: readonly (readonly [RenderQuality, TranslationKey])[] = [
  ["full", "preview.qualityFull"],
  ["720p", "preview.quality720p"],
  ["360p", "preview.quality360p"],
  ["240p", "preview.quality240p"],
];
