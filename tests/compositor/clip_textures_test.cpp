/*
 * Checks when clip planes are created, rewritten, kept and dropped, by calling
 * upload_clip_textures directly and without drawing. Each test fills a Scene, uploads it one or
 * more times and reads the returned count and the renderer's clip_textures map. That map lives in
 * the composition and carries over between uploads, so the order of the calls in a test is part of
 * what it checks.
 */
#include "tests/compositor/compositor_fixture.h"

namespace qiro::compositor::testing {
namespace {

class ClipTexturesTest : public CompositorTest {
 protected:
  // Works on the fixture's renderer, so repeated calls see the textures left by earlier ones.
  // `late` stands for a render loop that is behind and limits its rewrites.
  UploadResult upload(const Scene& scene, bool late = false) {
    return upload_clip_textures(*renderer->composition, scene.clips, scene.frames, late);
  }
};

TEST_F(ClipTexturesTest, OddSizesGetRoundedUpChromaPlanesAndLabels) {
  Scene scene;
  const NativeClip& clip = scene.add_clip("s:odd", 9, 7, NativeAlphaMode::Straight);
  std::vector<uint8_t> bytes(frame_byte_size_of(9, 7, true));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  scene.set_frame(clip, frame_of(bytes));
  EXPECT_EQ(upload(scene).uploaded_clips, 1u);
  const ClipTextures& textures = renderer->composition->clip_textures.at("s:odd");
  ASSERT_EQ(textures.planes.size(), 4u);
  // Chroma is halved and rounded up: 9 x 7 gives (9 + 1) / 2 = 5 by (7 + 1) / 2 = 4. Rounding down
  // would lose the last column and row.
  EXPECT_EQ(textures.planes[1].width(), 5u);
  EXPECT_EQ(textures.planes[1].height(), 4u);
  EXPECT_EQ(textures.planes[0].label(), "clip_y_texture_s:odd");
  EXPECT_EQ(textures.planes[3].label(), "clip_a_texture_s:odd");
  EXPECT_EQ(textures.bind_group.label(), "clip_bind_group_s:odd");
}

TEST_F(ClipTexturesTest, ChangedFramesAndKindChangesDecideUploads) {
  Scene scene;
  const NativeClip& clip = scene.add_clip("clip", 4, 4);
  // 4 x 4 needs 16 + 4 + 4 = 24 bytes without alpha and 40 with it. One frame of 40 bytes serves
  // both kinds, so the later change of kind is not mixed up with a short frame.
  const DecodedFrame frame = solid_frame(4, 4, 100, 128, 128, 255);  // long enough for four planes
  scene.set_frame(clip, frame, false);
  EXPECT_EQ(upload(scene).uploaded_clips, 1u);  // made, so written
  EXPECT_EQ(upload(scene).uploaded_clips, 0u);  // same frame, not changed
  scene.set_frame(clip, frame, true);
  EXPECT_EQ(upload(scene).uploaded_clips, 1u);
  scene.clips[0].alphaMode = NativeAlphaMode::Straight;
  // set_frame stores a copy of the clip, so it is called again to carry the new alpha mode.
  // `changed` stays false, which leaves the change of kind as the only cause for an upload.
  scene.set_frame(scene.clips[0], frame, false);
  EXPECT_EQ(upload(scene).uploaded_clips, 1u);  // kind changed: new four planes
  EXPECT_EQ(renderer->composition->clip_textures.at("clip").plane_count, 4u);
}

TEST_F(ClipTexturesTest, LateLoopRewritesOneAlphaClipAndCatchesUpLater) {
  Scene scene;
  for (const char* id : {"a", "b", "c"}) scene.add_clip(id, 2, 2, NativeAlphaMode::Straight);
  for (const auto& clip : scene.clips) scene.set_frame(clip, solid_frame(2, 2, 50, 128, 128, 255));
  upload(scene);
  // All three clips have textures by now, so these are rewrites and not first uploads, which is
  // what the late limit acts on.
  for (const auto& clip : scene.clips) scene.set_frame(clip, solid_frame(2, 2, 60, 128, 128, 255));
  EXPECT_EQ(upload(scene, true).uploaded_clips, 1u);
  // "b" and "c" were skipped; their decoder no longer reports a change, but
  // their planes still hold the older frame, so they are written now.
  for (auto& [id, frame] : scene.frames) frame.changed = false;
  EXPECT_EQ(upload(scene, false).uploaded_clips, 2u);
  // Catching up happens once: after "b" and "c" are written, nothing is owed and the unchanged
  // frames are left alone.
  EXPECT_EQ(upload(scene, false).uploaded_clips, 0u);
}

TEST_F(ClipTexturesTest, NewAlphaClipIsWrittenWhileLateAndUsesTheAllowance) {
  Scene scene;
  scene.add_clip("a", 2, 2, NativeAlphaMode::Straight);
  scene.set_frame(scene.clips[0], solid_frame(2, 2, 50, 128, 128, 255));
  upload(scene);
  // Adding a clip can move the vector's storage, so the clips are reached by index afterwards and
  // not through an earlier reference.
  scene.add_clip("new", 2, 2, NativeAlphaMode::Straight);
  scene.set_frame(scene.clips[0], solid_frame(2, 2, 70, 128, 128, 255));
  scene.set_frame(scene.clips[1], solid_frame(2, 2, 70, 128, 128, 255));
  // "a" comes first in the map and takes the allowance; "new" is still made.
  EXPECT_EQ(upload(scene, true).uploaded_clips, 2u);
}

TEST_F(ClipTexturesTest, ShortFramesAndEmptyClipsAreSkippedWithoutReadingPastTheEnd) {
  Scene scene;
  const NativeClip& clip = scene.add_clip("clip", 8, 8);
  scene.set_frame(clip, solid_frame(8, 8, 100, 128, 128));
  upload(scene);
  // An 8 x 8 frame without alpha needs 64 + 16 + 16 = 96 bytes, and this one has 10.
  auto short_frame = frame_of(std::vector<uint8_t>(10, 200));
  scene.set_frame(clip, short_frame);
  EXPECT_EQ(upload(scene).uploaded_clips, 0u);
  EXPECT_EQ(upload(scene).uploaded_clips, 0u);
  EXPECT_TRUE(renderer->composition->clip_textures.count("clip"));  // the old picture stays
  // Two skipped uploads leave one entry, so a clip that stays short is noted once and not on every
  // tick.
  EXPECT_EQ(renderer->composition->short_frame_reported.size(), 1u);
  // A width of zero leaves no plane to create, so neither an upload nor a map entry may result.
  const NativeClip& empty = scene.add_clip("empty", 0, 4);
  scene.set_frame(empty, frame_of({}));
  EXPECT_EQ(upload(scene).uploaded_clips, 0u);
  EXPECT_FALSE(renderer->composition->clip_textures.count("empty"));
}

TEST_F(ClipTexturesTest, ClipsLeavingTheActiveListLoseTheirTexturesOthersKeepThem) {
  Scene scene;
  scene.add_clip("stays", 2, 2);
  scene.add_clip("goes", 2, 2);
  for (const auto& clip : scene.clips) scene.set_frame(clip, solid_frame(2, 2, 50, 128, 128));
  upload(scene);
  // Being in the list of clips is what keeps textures alive. Clearing the frames as well shows
  // that a missing frame alone does not drop them.
  scene.clips.pop_back();
  scene.frames.clear();  // "stays" has no frame this tick and keeps its planes
  upload(scene);
  EXPECT_TRUE(renderer->composition->clip_textures.count("stays"));
  EXPECT_FALSE(renderer->composition->clip_textures.count("goes"));
}

}  // namespace
}  // namespace qiro::compositor::testing
