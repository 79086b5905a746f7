/*
 * Exercises the display list and the object handles around it. It covers the merging of dirty
 * rectangles and the limit that turns the next composition into a full one, and the clipping of
 * partly off-screen areas when they are presented. It also covers drawing order by key, the
 * priority floor, handle lookup, groups, hit tests with masks, click regions and the engine's
 * messages for bad operands. The tests act through the fixture's `call`, or through `refreshStep`
 * after advancing the backend clock, and read the recording window and the composed pixels.
 */
#include "display_fixture.h"

namespace orv::test {
namespace {

using DisplayListTest = DisplayFixture;

TEST_F(DisplayListTest, OverlappingRectanglesMergeOnlyWhenTheUnionIsNoLarger) {
  // Rectangles are inclusive, so {0, 0, 9, 9} covers 100 pixels. Two entries merge only when the
  // area of their union is at most the sum of their areas: 10 x 15 = 150 fits in 200, while 15 x
  // 15 = 225 does not.
  struct Case {
    Rect a, b;
    size_t entries;
    Rect head;
  } cases[] = {
      {{0, 0, 9, 9}, {5, 5, 14, 14}, 2, {5, 5, 14, 14}},    // 225 > 200: both stay
      {{0, 0, 9, 9}, {0, 5, 9, 14}, 1, {0, 0, 9, 14}},      // 150 <= 200: merged
      {{0, 0, 9, 9}, {10, 0, 19, 9}, 2, {10, 0, 19, 9}},    // apart: both stay
      {{0, 0, 9, 9}, {-50, -50, -1, -1}, 1, {0, 0, 9, 9}},  // off screen: not recorded
  };
  for (const Case& c : cases) {
    list().clearDirty();
    // The two keys differ, so a merged entry shows which key it kept.
    list().addDirty(0x500000, c.a);
    list().addDirty(0x300000, c.b);
    ASSERT_EQ(list().dirty().size(), c.entries) << c.b.left;
    // back() is the newest entry, which these cases expect to be the second rectangle or the
    // merged one.
    EXPECT_EQ(list().dirty().back().rect, c.head);
    if (c.entries == 1 && c.head != c.a) {
      // A merged entry takes the key of the rectangle added last.
      EXPECT_EQ(list().dirty().back().key, 0x300000u);
    }
  }
}

TEST_F(DisplayListTest, TheDirtyLimitTurnsTheNextCompositionIntoAFullOne) {
  std::vector<Rect> out;
  // Composes once so the dirty list starts empty.
  list().composeAll();
  // One-pixel rectangles three pixels apart never merge, since the union of two of them (at least
  // 4 pixels) is larger than their sum of 2. Every addition therefore grows the list until the
  // limit is reached.
  for (int i = 0; i < 1025; ++i)
    list().addDirty(0, {(i % 100) * 3, (i / 100) * 3, (i % 100) * 3, (i / 100) * 3});
  EXPECT_EQ(list().dirty().size(), DisplayList::kDirtyLimit);
  // composeDirty returns -1 to report that it fell back to composing the whole screen, and it
  // empties the list.
  EXPECT_EQ(list().composeDirty(out), -1);
  EXPECT_TRUE(list().dirty().empty());
}

TEST_F(DisplayListTest, RectanglesPartlyOffScreenAreComposedAndPresentedClipped) {
  filledBitmap(1, 40, 40, kModeX8R8G8B8, 0x112233);
  // The 40 x 40 sprite at (300, 220) runs 20 pixels past the right and bottom edges.
  const uint32_t s = shownSprite(1, 300, 220, 128, 0, 1);
  call(&op_requestRefresh, {1});
  engine.surface.refreshStep();
  // Moved to (-20, -20), it now runs past the top and left edges. The next refresh has two areas,
  // the old place and the new one, and both must be clipped to the screen.
  call(&op_moveTo, {s, -20, -20});
  call(&op_requestRefresh, {0});
  backend.clock.advance(4);
  engine.surface.refreshStep();
  EXPECT_EQ(window.outside, 0);
  ASSERT_EQ(window.last.size(), 2u);
  for (const PresentedArea& a : window.last) {
    EXPECT_GE(a.x, 0);
    EXPECT_LE(a.x + a.width, 320);
  }
  // The sprite now covers columns and rows -20 to 19, so (0, 0) shows it, while its old place was
  // cleared to the black background.
  EXPECT_EQ(pixel(0, 0), 0x112233u);
  EXPECT_EQ(pixel(319, 239), 0u);
}

TEST_F(DisplayListTest, LaterObjectsOfEqualKeyDrawAboveAndTheFloorHidesLowerPriorities) {
  filledBitmap(1, 10, 10, kModeX8R8G8B8, 0x0000FF);
  filledBitmap(2, 10, 10, kModeX8R8G8B8, 0x00FF00);
  // Both sprites have priority 9. The one created later must cover the first.
  shownSprite(1, 0, 0, 128, 0, 9);
  shownSprite(2, 0, 0, 128, 0, 9);
  list().composeAll();
  EXPECT_EQ(pixel(5, 5), 0x00FF00u);
  // A floor of 10 is above both priorities, so neither sprite is drawn.
  ASSERT_TRUE(call(&op_priorityFloor, {10}));
  call(&op_requestRefresh, {0});
  backend.clock.advance(4);
  engine.surface.refreshStep();
  EXPECT_EQ(pixel(5, 5), 0u);  // the background stays, black
  EXPECT_EQ(window.whole, 1);  // the floor forces a whole-screen composition
}

TEST_F(DisplayListTest, HandlesResolveOnlyToLiveObjectsOfTheirKind) {
  const uint32_t s = newSprite();
  // The first sprite handle has slot 0 in the low bits and the sprite kind in the top byte.
  EXPECT_EQ(s, 0x80000000u);
  // Handle 0 resolves, since the background exists from the start.
  EXPECT_NE(display().resolve(0), nullptr);
  // Slot 1 was never created.
  EXPECT_EQ(display().resolve(s + 1), nullptr);
  EXPECT_EQ(display().resolve(0x80000100u), nullptr);  // past the 256 slots
  EXPECT_EQ(display().resolve(0x81000000u), nullptr);  // no such kind
  EXPECT_EQ(display().resolve(0x90000000u), nullptr);  // no filter made
  EXPECT_FALSE(call(&op_moveTo, {0x80000001u, 0, 0}));
  // Only the last line of the message box is compared.
  EXPECT_EQ(lastBoxText().substr(lastBoxText().rfind('\n') + 1),
            "無効なオブジェクトハンドルが指定されました");
  ASSERT_TRUE(call(&op_deleteSprite, {s}));
  // The serial counts creations, so the second sprite in slot 0 has serial 1.
  EXPECT_EQ(newSprite(), s);  // the slot is free again; the creation number is not
  EXPECT_EQ(display().resolve(s)->serial(), 1u);
}

TEST_F(DisplayListTest, GroupsCarryMembersAndRefuseCycles) {
  filledBitmap(1, 10, 10, kModeX8R8G8B8, 0xFF);
  const uint32_t a = shownSprite(1, 0, 0, 128, 0, 1);
  ASSERT_TRUE(call(&op_createGroup, {}));
  const uint32_t g = popResult();
  ASSERT_TRUE(call(&op_createGroup, {}));
  const uint32_t h = popResult();
  // Attaches sprite a with offset (5, 6). Moving the group to (100, 50) with level 77 puts a at
  // (105, 56) with level 77.
  ASSERT_TRUE(call(&op_attachToGroup, {g, a, 5, 6}));
  ASSERT_TRUE(call(&op_moveGroup, {g, 100, 50, 77}));
  int32_t x, y;
  display().resolve(a)->position(x, y);
  EXPECT_EQ(x, 105);
  EXPECT_EQ(y, 56);
  EXPECT_EQ(display().resolve(a)->level(), 77);
  // Moving a member changes its offset; the group keeps it afterwards.
  ASSERT_TRUE(call(&op_moveTo, {a, 10, 10}));
  ASSERT_TRUE(call(&op_moveGroup, {g, 0, 0, 0}));
  display().resolve(a)->position(x, y);
  EXPECT_EQ(x, 10 - 100);
  EXPECT_EQ(y, 10 - 50);

  struct Refusal {
    uint32_t group, object;
    const char* message;
  } refusals[] = {
      {g, g, "自分自身をグループに登録することはできません"},
      {g, a, "指定されたオブジェクトにはオーナーが存在します"},
      {h, 0x80000055u, "無効なオブジェクトハンドルが指定されました"},
      {0xF1000007u, a, "無効なグループハンドルが指定されました"},
  };
  for (const Refusal& r : refusals) {
    EXPECT_FALSE(call(&op_attachToGroup, {r.group, r.object, 0, 0}));
    EXPECT_NE(lastBoxText().find(r.message), std::string::npos) << r.message;
  }
  // A group inside another may not take that other in: the chain would be a cycle.
  ASSERT_TRUE(call(&op_attachToGroup, {h, g, 0, 0}));
  // The cycle is reported with the same message as attaching a group to itself.
  EXPECT_FALSE(call(&op_attachToGroup, {g, h, 0, 0}));
  EXPECT_NE(lastBoxText().find("自分自身をグループに登録することはできません"), std::string::npos);
  // Sprite a belongs to g, not h.
  EXPECT_FALSE(call(&op_detachFromGroup, {h, a}));
  EXPECT_NE(lastBoxText().find("指定されたオブジェクトはグループに登録されていません"),
            std::string::npos);
  // Deleting a group leaves its members where they are, free to join another.
  EXPECT_FALSE(call(&op_deleteSprite, {a}));  // it has an owner
  ASSERT_TRUE(call(&op_deleteGroup, {g}));
  EXPECT_EQ(display().resolve(a)->owner(), nullptr);
  EXPECT_TRUE(call(&op_attachToGroup, {h, a, 0, 0}));
}

TEST_F(DisplayListTest, HitTestsFollowTheMaskAndThePointer) {
  filledBitmap(1, 16, 8, kModeX8R8G8B8, 0xFF);
  // The mask is an 8 x 8 grayscale bitmap with only (3, 3) nonzero.
  filledBitmap(2, 8, 8, kModeGray, 0);
  engine.bitmaps.view(2)->at(3, 3)[0] = 1;
  const uint32_t s = shownSprite(1, 100, 100, 128, 0, 1);
  auto hitAt = [&](int32_t x, int32_t y) {
    window.cx = x, window.cy = y;
    EXPECT_TRUE(call(&op_hitTest, {s}));
    return popResult();
  };
  // Without a mask the 16 x 8 sprite at (100, 100) hits on columns 100 to 115, so 115 hits and 116
  // misses.
  EXPECT_EQ(hitAt(115, 107), 1u);  // no mask: the whole size
  EXPECT_EQ(hitAt(116, 107), 0u);
  ASSERT_TRUE(call(&op_setHitMask, {s, 2}));
  // With the mask only sprite pixel (3, 3), that is screen (103, 103), hits.
  EXPECT_EQ(hitAt(103, 103), 1u);
  EXPECT_EQ(hitAt(104, 103), 0u);
  EXPECT_EQ(hitAt(112, 103), 0u);  // right of the narrower mask
  // -1 removes the mask, and the whole size counts again.
  ASSERT_TRUE(call(&op_setHitMask, {s, -1}));
  EXPECT_EQ(hitAt(112, 103), 1u);
  // Bitmap 3 was never created, so it cannot be a mask.
  EXPECT_FALSE(call(&op_setHitMask, {s, 3}));
  EXPECT_NE(lastBoxText().find("指定されたビットマップ [ 3 ] は無効です"), std::string::npos);
}

TEST_F(DisplayListTest, ClickRegionsAnswerTheTopmostSpriteUnderThePointer) {
  filledBitmap(1, 20, 20, kModeX8R8G8B8, 0xFF);
  // The two 20 x 20 sprites overlap on (10, 10) to (19, 19). The lower one has the higher priority
  // number, 5.
  const uint32_t low = shownSprite(1, 0, 0, 128, 0, 5);
  const uint32_t high = shownSprite(1, 10, 10, 128, 0, 2);
  ASSERT_TRUE(call(&op_addClickRegion, {low}));
  ASSERT_TRUE(call(&op_addClickRegion, {high}));
  window.cx = window.cy = 15;
  // The pointer at (15, 15) lies in both regions. Index 1, the region added last, is the answer,
  // found by rectangles alone.
  ASSERT_TRUE(call(&op_clickRegionAtPointer, {}));
  EXPECT_EQ(popResult(), 1u);  // newest first, rectangles only
  engine.shell.keys.press(kKeyLeftButton, 0);
  // The left-button press is handed to the region drawn on top, region 0 (priority 5), and not to
  // region 1.
  display().updateClickRegions();
  ASSERT_TRUE(call(&op_clickRegionState, {0}));
  EXPECT_EQ(popResult(), 1u);  // drawn on top (priority 5) takes the press
  ASSERT_TRUE(call(&op_clickRegionState, {1}));
  EXPECT_EQ(popResult(), 0u);
  // A second update without a new press leaves region 0 unpressed, since the press was used up.
  display().updateClickRegions();
  ASSERT_TRUE(call(&op_clickRegionState, {0}));
  EXPECT_EQ(popResult(), 0u);  // the press was taken
  // Only regions 0 and 1 exist.
  EXPECT_FALSE(call(&op_clickRegionState, {2}));
  // Handle 0 is the background, which cannot become a click region.
  EXPECT_FALSE(call(&op_addClickRegion, {0}));
  ASSERT_TRUE(call(&op_deleteSprite, {high}));
  // A deleted sprite is no longer a valid handle, so it cannot be removed.
  EXPECT_FALSE(call(&op_removeClickRegion, {high}));
  ASSERT_TRUE(call(&op_clearClickRegions, {}));
  ASSERT_TRUE(call(&op_clickRegionAtPointer, {}));
  // With no regions left, the answer is -1.
  EXPECT_EQ(static_cast<int32_t>(popResult()), -1);
}

// The operands and messages of each case sit in one table. The loop pushes them itself so that it
// can report each case's message on failure.
TEST_F(DisplayListTest, OperandErrorsUseTheEngineMessages) {
  const uint32_t s = newSprite();
  struct Case {
    int (*op)(ScriptThread&);
    std::vector<int64_t> args;
    const char* message;
  } cases[] = {
      {&op_spritePicture,
       {s, 0, 0, 1, 128, 0, 4096},
       "無効なプライオリティ [ 4096 ] が指定されました"},
      {&op_spritePicture,
       {s, 0, 0, 1, 128, 257, 0},
       "無効なエフェクトレベル／トランスペアレンシィ／アディションレベル [ 257 ] が指定されました"},
      {&op_spritePicture, {s, 0, 0, 1, 6, 0, 0}, "無効なエフェクトモード [ 6 ] が指定されました"},
      {&op_spritePicture,
       {s, 0, 0, 4096, 128, 0, 0},
       "無効なビットマップ番号 [ 4096 ] が指定されました"},
      {&op_spritePicture, {s + 1, 0, 0, 1, 128, 0, 0}, "無効なスプライトハンドルが指定されました"},
      {&op_spriteScaled,
       {s, 0, 0, 1, 0, 0, 0x10000, 0x10000, 0, 0, 128, 0, 0},
       "無効なビットマップ [ 1 ] が指定されました"},
      {&op_setParameter,
       {s, 0x81, 0, 0},
       "サポートされていないパラメータ番号 [ 0x00000081 ] が設定されました"},
      {&op_buildImageCache,
       {s},
       "指定されたディスプレイオブジェクトはイメージキャッシュをサポートしていません"},
      {&op_frameRate, {0}, "無効なフレームレート [ 0 ] が指定されました"},
      {&op_frameRate, {1001}, "無効なフレームレート [ 1001 ] が指定されました"},
      {&op_setScreenMode, {7, 2, 0}, "無効なピクセルモードが設定されました"},
      {&op_setScreenMode, {4, 1, 0}, "無効なスクリーンサイズが設定されました"},
      {&op_setScreenMode, {-1, 0, 0}, "無効なスクリーンサイズが設定されました"},
      {&op_captureLayers, {1, 4096}, "無効なプライオリティ [ 4096 ] が指定されました"},
  };
  for (const Case& c : cases) {
    for (int64_t a : c.args) thread.push(static_cast<uint32_t>(a));
    bool raised = false;
    try {
      c.op(thread);
    } catch (const ScriptAbort&) {
      raised = true;
    }
    EXPECT_TRUE(raised) << c.message;
    EXPECT_NE(lastBoxText().find(c.message), std::string::npos) << c.message << "\n"
                                                                << lastBoxText();
  }
  EXPECT_TRUE(call(&op_frameRate, {1000}));
  // The interval is 1000 ms divided by the rate, truncated: 1000 gives 1 ms and 3 gives 333 ms.
  EXPECT_EQ(engine.surface.frameInterval(), 1u);
  EXPECT_TRUE(call(&op_frameRate, {3}));
  EXPECT_EQ(engine.surface.frameInterval(), 333u);
}

}  // namespace
}  // namespace orv::test
