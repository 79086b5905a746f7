#pragma once
// A fresh engine with programs written as loose files into its data folder, a main loop over
// it and a host that counts pumps and can be told to fail.

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "engine/main_loop.h"
#include "support/script_fixture.h"

namespace orv::test {

class CountingHost : public LoopHost {
 public:
  bool pumpOneMessage() override {
    ++pumps;
    if (onPump) return onPump();
    return false;
  }
  void lastMessage(uint32_t& m, uint32_t& w, uint32_t& l) override {
    m = 0x0201;
    w = 0x1;
    l = 0x00200010;
  }
  int pumps = 0;
  std::function<bool()> onPump;
};

class LoopFixture : public ScriptFixture {
 protected:
  LoopFixture() { engine.host = &host; }

  // Assembles the source into data folder / name.
  void writeProgram(const std::string& name, std::string_view source) {
    std::vector<uint8_t> image = assembleOrFail(source);
    std::ofstream out(dataFolder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
  }
  uint32_t global(uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, engine.memory.area() + offset, 4);
    return v;
  }
  size_t threadCount() {
    size_t n = 0;
    for (ScriptThread* t = engine.threads.first(); t; t = t->next) ++n;
    return n;
  }

  CountingHost host;
  MainLoop loop{engine};
};

}  // namespace orv::test
