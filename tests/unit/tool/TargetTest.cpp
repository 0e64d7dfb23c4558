#include "Target.h"

#include <gmock/gmock.h>

#include <ostream>
#include <string>

namespace kova::tool {
namespace {

using testing::HasSubstr;

struct Row {
    char const* text;
    char const* to;
    /// The target as "ADDRESS SERVICE RESOURCE", or a part of the reason.
    char const* expected;

    friend std::ostream& operator<<(std::ostream& out, const Row& row) {
        return out << row.text << " --to " << row.to;
    }
};

std::string toText(const Target& target) {
    return target.address + ' ' + target.servicePath + ' ' + target.resource;
}

class TargetResources : public testing::TestWithParam<Row> {};

TEST_P(TargetResources, AreAccepted) {
    const auto target = Target::ofResource(GetParam().text, GetParam().to);
    ASSERT_TRUE(target.ok()) << target.error().message;
    EXPECT_EQ(toText(*target), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TargetResources,
    testing::Values(Row{"kova:/device$/system/memory", "", " /device /system/memory"},
                    Row{"/device$/system", "", " /device /system"},
                    Row{"kova:/device$/level", "unix:/run/s", "unix:/run/s /device /level"},
                    Row{"kova:/device$/level", "kova:/player", " /device /level"},
                    Row{"/level", "unix:s", "unix:s  /level"},
                    Row{"level", "unix:s", "unix:s  level"}, Row{"", "unix:s", "unix:s  "},
                    Row{"/level", "unix:s$/device", "unix:s /device /level"},
                    Row{"/level", "kova:/device", " /device /level"},
                    Row{"/level", "tcp:127.0.0.1:80", "tcp:127.0.0.1:80  /level"},
                    Row{"/level", "http://127.0.0.1:8080", "tcp:127.0.0.1:8080  /level"},
                    Row{"/level", "http://127.0.0.1:8080/", "tcp:127.0.0.1:8080  /level"},
                    Row{"/level", "http://127.0.0.1:8080/device",
                        "tcp:127.0.0.1:8080 /device /level"},
                    Row{"unix:/run/s$/level", "", "unix:/run/s  /level"},
                    Row{"unix:/run/s$/device$/level", "", "unix:/run/s /device /level"},
                    Row{"tcp:[::1]:80$/level", "", "tcp:[::1]:80  /level"},
                    Row{"http://[::1]:80/level", "unix:s", "tcp:[::1]:80  /level"},
                    Row{"http://localhost:80", "", "tcp:localhost:80  /"},
                    Row{"http://127.0.0.1:80/device$/level", "", "tcp:127.0.0.1:80 /device /level"},
                    Row{"/at/12:30", "unix:s", "unix:s  /at/12:30"},
                    Row{"nats://broker$/state", "", "nats://broker  /state"},
                    Row{"nats://broker/device$/state", "", "nats://broker /device /state"},
                    Row{"tls://a:4222,b:4222/device/car-17$/state", "",
                        "tls://a:4222,b:4222 /device/car-17 /state"},
                    Row{"nats://[::1]:4222/device/*$", "", "nats://[::1]:4222 /device/* "},
                    Row{"nats://broker/device$/at$noon", "", "nats://broker /device /at$noon"},
                    Row{"/state", "nats://broker:4222/device", "nats://broker:4222 /device /state"},
                    Row{"/100%?", "nats://broker/device", "nats://broker /device /100%?"},
                    Row{"/state", "nats://broker/", "nats://broker / /state"},
                    Row{"kova:/device$/state", "nats://broker", "nats://broker /device /state"}));

class TargetErrors : public testing::TestWithParam<Row> {};

TEST_P(TargetErrors, MessageSaysWhatToWrite) {
    const auto target = Target::ofResource(GetParam().text, GetParam().to);
    ASSERT_FALSE(target.ok()) << toText(*target);
    EXPECT_EQ(target.error().code, 400);
    EXPECT_THAT(target.error().message, HasSubstr(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TargetErrors,
    testing::Values(Row{"/level", "", "write a locator such as kova:/device$/level"},
                    Row{"level", "", "write a locator such as kova:/device$/level"},
                    Row{"kova:/device", "", "kova:/device$/RESOURCE"},
                    Row{"kova:/device$/a?x", "", "no '?' and no '#'"},
                    Row{"kova:/device$/a#b", "unix:s", "no '?' and no '#'"},
                    Row{"ftp://host/level", "",
                        "begin an address with kova:, unix:, tcp:, http://, nats:// or tls://"},
                    Row{"https://host/level", "unix:s", "begin an address with"},
                    Row{"unix:$/level", "", "path"}, Row{"tcp:host:80$/level", "", "host"},
                    Row{"http://127.0.0.1/level", "", "port"},
                    Row{"http://127.0.0.1:80/a%20b", "", "--to http://127.0.0.1:80"},
                    Row{"/level", "http://127.0.0.1:80/?watch=/level", "--to http://127.0.0.1:80"},
                    Row{"/level", "player", "is not a service"},
                    Row{"/level", "kova:", "is not a service"},
                    Row{"/level", "kova:/device$/level", "is not a service"},
                    Row{"/level", "unix:s$/device$/level", "no path of a resource"},
                    Row{"/level", "unix:s$device", "begins with '/'"},
                    Row{"nats://broker/device", "", "as in nats://broker/device$/state"},
                    Row{"nats://broker", "", "as in nats://broker/device$/state"},
                    Row{"/level", "nats://broker$/state", "a service has no '$'"},
                    Row{"nats:///device$/state", "", "nats://HOST:PORT"},
                    Row{"nats://$/state", "", "nats://HOST:PORT"},
                    Row{"nats://broker/a%20b$/c", "", "--to nats://broker"},
                    Row{"nats://broker/a$/b?c", "", "--to nats://broker"},
                    Row{"nats:broker$/state", "", "begin an address with"},
                    Row{"nats://me:secret@broker$/state", "", "KOVA_NATS_PASSWORD"}));

TEST(TargetTest, ServiceTextIsAccepted) {
    for (char const* text : {"kova:/device", "unix:s", "unix:s$/device", "tcp:127.0.0.1:80$/device",
                             "nats://broker", "tls://broker:4222/device/car-17"}) {
        EXPECT_EQ(Target::ofService(text).orThrow().serviceText(), text);
    }
}

TEST(TargetTest, LoginInTheAddressOfABrokerIsNotRepeated) {
    const auto target = Target::ofService("nats://me:secret@broker/device");
    ASSERT_FALSE(target.ok());
    EXPECT_THAT(target.error().message, testing::Not(HasSubstr("secret")));
}

}  // namespace
}  // namespace kova::tool
