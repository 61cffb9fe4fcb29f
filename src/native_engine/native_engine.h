#pragma once
// The native playback engine. Its GPU context, renderers, decoders and clock
// come with the engine itself; until then there is nothing inside.
namespace qiro {

class NativeEngine {};

}  // namespace qiro
