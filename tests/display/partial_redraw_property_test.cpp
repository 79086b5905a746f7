// For random scenes and random sequences of changes made through the instructions, composing
// only the dirty rectangles gives the same screen as composing everything.

#include <random>

#include "display/object_control.h"
#include "display_fixture.h"

namespace orv::test {
namespace {

class PartialRedrawProperty : public DisplayFixture {
 protected:
  // Inclusive at both ends, and every random choice in the fixture comes from rng, so one seed
  // always replays the same scene and the same changes.
  int32_t pick(int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
  }
  // Draws from a fixed list of effect mode numbers that are passed as they stand to the picture,
  // scaled, rotated and mixed sprite instructions.
  int32_t effectMode() {
    static constexpr int32_t kModes[] = {0,  1,  2,  3,   4,   5,   32,  33, 34,
                                         35, 64, 65, 128, 192, 193, 240, 255};
    return kModes[pick(0, static_cast<int32_t>(std::size(kModes)) - 1)];
  }
  // Scans handles 0x80000000 to 0x800000FF for live sprites and picks one at random; with none
  // alive it still returns the first handle, so the change is attempted anyway.
  uint32_t anySprite() {
    std::vector<uint32_t> live;
    for (uint32_t i = 0; i < 256; ++i)
      if (display().resolve(0x80000000u + i)) live.push_back(0x80000000u + i);
    return live.empty() ? 0x80000000u
                        : live[static_cast<size_t>(pick(0, static_cast<int32_t>(live.size()) - 1))];
  }
  // Picks one of the two group handles, 0xF1000000 or 0xF1000001.
  uint32_t anyGroup() { return 0xF1000000u + static_cast<uint32_t>(pick(0, 1)); }
  // The range -120 to 360 reaches past the 320 x 240 screen on every side, so sprites end up
  // partly or wholly off screen and the dirty rectangles need clipping.
  int32_t coordinate() { return pick(-120, 360); }

  void randomPicture(uint32_t s) {
    call(&op_spritePicture,
         {s, coordinate(), coordinate(), pick(1, 6), effectMode(), pick(0, 256), pick(0, 12)});
  }

  // Operations 18 to 22 are drawn only when withSpriteModes is set; 17 is not listed, so it falls
  // to the default case, a motion.
  void randomChange() {
    const uint32_t s = anySprite();
    const int32_t op = pick(0, withSpriteModes ? 22 : 17);
    // Recorded before the call, so the failure message lists changes that an instruction refused
    // as well.
    trace.push_back(op);
    switch (op) {
      case 0: call(&op_showSprite, {s, pick(0, 1)}); break;
      case 1: call(&op_setVisible, {s, pick(0, 1)}); break;
      case 2: call(&op_setLevel, {s, pick(0, 256)}); break;
      case 3: call(&op_moveTo, {s, coordinate(), coordinate()}); break;
      case 4: call(&op_setTransparency, {s, pick(0, 256)}); break;
      case 5: call(&op_setValue, {s, pick(0, 256)}); break;
      case 6: randomPicture(s); break;
      case 7: call(&op_spriteBitmap, {s, pick(1, 7)}); break;
      case 8: call(&op_deleteSprite, {s}); break;
      case 9:
        // A picture is given only when creation succeeded; popResult takes the handle the
        // instruction left.
        if (call(&op_createSprite, {})) randomPicture(popResult());
        break;
      case 10: call(&op_attachToGroup, {anyGroup(), s, pick(-50, 50), pick(-50, 50)}); break;
      case 11: call(&op_detachFromGroup, {anyGroup(), s}); break;
      case 12: call(&op_moveGroup, {anyGroup(), coordinate(), coordinate(), pick(0, 256)}); break;
      case 13: call(&op_showGroup, {anyGroup(), pick(0, 1)}); break;
      case 14: call(&op_priorityFloor, {pick(0, 3)}); break;
      case 15: call(&op_setParameter, {s, 0, coordinate(), coordinate()}); break;
      case 16: call(&op_setShown, {anyGroup(), pick(0, 1)}); break;
      case 18:
      case 19:
        // Both share one argument list: the eighth argument is the second scale for 18, and an
        // angle up to 360 * 65536 for 19.
        call(op == 18 ? &op_spriteScaled : &op_spriteRotated,
             {s, coordinate(), coordinate(), pick(1, 6), pick(-5, 40), pick(-5, 40),
              pick(0x4000, 0x30000), op == 18 ? pick(0x4000, 0x30000) : pick(0, 360 * 65536),
              pick(0, 1), pick(0, 1), effectMode(), pick(0, 256), pick(0, 12)});
        break;
      case 20:
        // 0x80 and 0x81 are the morph step parameters, which are accepted only on scaled and
        // rotated sprites, so on other sprites this change is refused.
        call(&op_setParameter,
             {s, pick(0x80, 0x81), pick(-0x8000, 0x10000), pick(-20, 20) * 65536});
        break;
      case 21:
        call(&op_spriteMix, {s, coordinate(), coordinate(), pick(1, 6), pick(1, 6), pick(0, 256),
                             pick(0, 256), pick(0, 12), pick(0, 1)});
        break;
      // Bitmap 7 is the screen-sized ramp made in runScenes, and -1 turns the mask off.
      case 22: call(&op_spriteMask, {s, pick(0, 1) ? -1 : 7}); break;
      default: {
        // A few steps of a motion, with the clock moving between polls.
        if (!display().resolve(s)) break;
        MotionSetup m;
        m.handle = s;
        m.movePosition = true;
        m.x = coordinate();
        m.y = coordinate();
        m.positionCurve = pick(0, 3);
        m.level = pick(0, 256);
        m.levelCurve = pick(0, 3);
        m.duration = pick(10, 200);
        m.rate = pick(10, 100);
        // Between zero and four polls run, each after the clock moves 0 to 40, so a motion can be
        // left part-way; a poll returning 1 stops the stepping.
        ObjectControl control(thread, display(), m);
        for (int i = pick(0, 4); i > 0; --i) {
          backend.clock.advance(static_cast<uint32_t>(pick(0, 40)));
          if (control.poll() == 1) break;
        }
        break;
      }
    }
  }

  // Copies stride times height bytes, so any row padding is compared too.
  std::vector<uint8_t> screenBytes() {
    const ImageView& v = engine.surface.view();
    return std::vector<uint8_t>(v.pixels, v.pixels + static_cast<size_t>(v.stride) * v.height);
  }

  // For seeds 1 to 40 a fresh scene is built and composed whole; then, in each of 25 batches, 1 to
  // 6 changes are composed through the dirty rectangles only, the bytes are captured, everything
  // is composed again, and the two screens must match.
  void runScenes() {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      SCOPED_TRACE(seed);
      rng.seed(seed);
      // Clearing bitmaps and objects per seed keeps earlier scenes from leaking into this one.
      engine.bitmaps.deleteAll();
      display().resetObjects();
      for (int32_t n = 1; n <= 6; ++n) {
        const int32_t mode = pick(0, 1) ? kModeA8R8G8B8 : kModeX8R8G8B8;
        filledBitmap(n, pick(1, 140), pick(1, 140), mode, static_cast<uint32_t>(rng()));
        // A second colour in a corner, so positions matter inside the picture.
        const ImageView* v = engine.bitmaps.view(n);
        // Paints the top-left third by half with the byte 0x5A + n; for a 1 x 1 bitmap, 1 / 3 is 0
        // and nothing is painted.
        for (int32_t y = 0; y < v->height / 2; ++y)
          for (int32_t x = 0; x < v->width / 3; ++x) std::memset(v->at(x, y), 0x5A + n, 4);
      }
      if (withSpriteModes) {
        // The screen mask: a ramp across the screen.
        ASSERT_TRUE(engine.bitmaps.create(7, 320, 240, kModeGray));
        const ImageView* m = engine.bitmaps.view(7);
        for (int32_t y = 0; y < 240; ++y)
          for (int32_t x = 0; x < 320; ++x) m->row(y)[x] = static_cast<uint8_t>(x + y);
      }
      call(&op_createGroup, {});
      call(&op_createGroup, {});
      for (int i = pick(1, 12); i > 0; --i) {
        ASSERT_TRUE(call(&op_createSprite, {}));
        const uint32_t s = popResult();
        randomPicture(s);
        // pick(0, 4) != 0 shows about four in five sprites and leaves the rest hidden.
        call(&op_showSprite, {s, pick(0, 4) != 0});
      }
      list().composeAll();
      for (int batch = 0; batch < 25; ++batch) {
        trace.clear();
        for (int i = pick(1, 6); i > 0; --i) randomChange();
        std::vector<Rect> out;
        list().composeDirty(out);
        const std::vector<uint8_t> partial = screenBytes();
        // The full compose both gives the reference and leaves a correct screen for the next
        // batch's partial compose to build on.
        list().composeAll();
        ASSERT_TRUE(partial == screenBytes())
            << "batch " << batch << ", changes " << ::testing::PrintToString(trace);
        // Every rectangle that composeDirty reports must lie inside the screen rectangle.
        for (const Rect& r : out) ASSERT_TRUE(r.inside(list().screenRect()));
      }
    }
  }

  std::mt19937 rng;
  std::vector<int32_t> trace;
  // Set only by the second test.
  bool withSpriteModes = false;
};

TEST_F(PartialRedrawProperty, DirtyRectanglesComposeTheSameScreenAsAFullRedraw) { runScenes(); }

// The same with scaled, rotated and mixed sprites, morph steps and the screen mask among the
// changes.
TEST_F(PartialRedrawProperty, DirtyRectanglesMatchAFullRedrawWithTransformedSprites) {
  withSpriteModes = true;
  runScenes();
}

}  // namespace
}  // namespace orv::test
