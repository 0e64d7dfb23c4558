#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "Words.h"
#include "tool/ToolFixture.h"

namespace kova::tool {
namespace {

using testing::HasSubstr;

// Bridges with a broker are tested in tests/integration/tool/BridgeTest.cpp.
class BridgeTest : public ToolFixture {
protected:
    // No broker listens at this port, which needs privileges.
    const std::string broker = "nats://127.0.0.1:1";
    const std::string socket = "unix:" + folder / "bridge";
};

TEST_F(BridgeTest, EndpointServesUntilInterrupted) {
    interrupt();
    EXPECT_EQ(run({"bridge", broker + "/device", socket}), DONE);
    EXPECT_EQ(out, socket + "\n");
    EXPECT_EQ(err, "serving; Ctrl-C ends it\n");
}

TEST_F(BridgeTest, InterruptEndsTheWaitForTheBroker) {
    interrupt();
    EXPECT_EQ(run({"bridge", address, broker + "/device"}), DONE);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

TEST_F(BridgeTest, WrongCommandLinesAreUsageErrors) {
    struct Row {
        std::vector<std::string> words;
        std::string message;
    };
    const std::string device = broker + "/device";
    for (const Row& row :
         {Row{{}, "FROM"},
          {{address}, "TO"},
          {{address, socket}, "one end of a bridge is a broker"},
          {{device, broker + "/other"}, "one end of a bridge is a broker"},
          {{"nowhere", device}, "'nowhere': is not a service"},
          {{address, device + "/*"}, "'*' names all instances"},
          {{address, broker + "/a$/b"}, "a service has no '$'"},
          {{address, "nats://me:secret@broker"}, "KOVA_NATS_PASSWORD"},
          {{address, "nats://ho st"}, "nats://HOST:PORT"},
          {{device, "nowhere"}, "nowhere"},
          {{device, address}, "Address already in use"},
          {{device, socket, "--instance", "car"}, "write its name behind the path"},
          {{device, socket, "--allow", "level"}, "'level': the glob of a path begins with"},
          {{device, socket, "--deny", "/a|/b"}, "once for each alternative"},
          {{device, socket, "--heartbeat", "99ms"}, "heartbeat"},
          {{address, device, "--heartbeat", "61m"}, "heartbeat"}}) {
        std::vector<std::string> words = {"bridge"};
        words.insert(words.end(), row.words.begin(), row.words.end());
        EXPECT_EQ(run(words), MISUSED) << row.message;
        EXPECT_THAT(err, HasSubstr(row.message));
        EXPECT_EQ(out, "");
    }
}

TEST_F(BridgeTest, UnknownServiceOfThisMachineEndsTheBridge) {
    ::setenv("KOVA_RUNTIME_DIR", folder.path().c_str(), 1);
    EXPECT_EQ(run({"bridge", "kova:/nowhere", broker}), NO_SERVICE);
    EXPECT_THAT(err, HasSubstr("nowhere"));
    ::unsetenv("KOVA_RUNTIME_DIR");
}

}  // namespace
}  // namespace kova::tool
