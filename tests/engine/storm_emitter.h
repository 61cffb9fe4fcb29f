#pragma once
// A point emitter at the inspector's limits (1000 a second living 60 s,
// 512 px sprites) on a 1920 x 1080 source: the heaviest particle picture.
#include <string>

#include "records/native_timeline_state.h"

namespace qiro::engine_testing {

inline NativeParticle storm_emitter(const std::string& render_mode) {
  NativeParticle p;
  p.sourceWidth = 1920;
  p.sourceHeight = 1080;
  p.emitterType = "point";
  p.emitterX = 960;
  p.emitterY = 540;
  p.emitterRate = 1000;
  p.lifetime = 60;
  p.size = 512;
  p.speed = 40;
  p.spread = 360;
  p.alphaPower = 1;
  p.renderMode = render_mode;
  return p;
}

}  // namespace qiro::engine_testing
