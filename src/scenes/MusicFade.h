#pragma once
#include "platform/engine/FrameTask.h"

namespace bt {

// Raises the music from 0 to 1 (or lowers it from 1 to 0) by the frame time times `speed` each frame, one step
// per frame until it arrives. The scenes await it inside their own frame tasks, so it stops with them.
FrameTask FadeMusic(bool fadeIn, float speed = 1);

}  // namespace bt
