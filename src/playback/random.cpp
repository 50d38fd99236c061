/*
 * Reseeds the shared random source from the clock plus a call count, so reseeds within one tick
 * differ.
 */
#include "playback/random.h"

#include "services/clock.h"
#include "state/context.h"

namespace tarvelo::playback {

void seedRandom(AppContext &ctx)
{
    static std::uint32_t seedings = 0;
    ctx.random.seed(static_cast<std::uint32_t>(ctx.clock.tickMs()) + seedings++);
}

} // namespace tarvelo::playback
