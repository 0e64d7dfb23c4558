// Parsing URLs, and parsing, printing and generating UUIDs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kova/core/url.h"
#include "kova/core/uuid.h"
#include "support/Contest.h"
#include "support/Inputs.h"
#include "zel/UUID.h"
#ifdef KOVA_BENCH_URIPARSER
#include <uriparser/Uri.h>
#endif
#ifdef KOVA_BENCH_BOOST
#include <boost/url.hpp>
#include <boost/uuid/name_generator_sha1.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#endif
#ifdef KOVA_BENCH_LIBUUID
#include <uuid/uuid.h>
#endif

namespace kova::bench {

namespace {

constexpr char const* SHORT_URL = "http://example.org/media";
constexpr char const* LONG_URL =
    "https://user:secret@service.device-17.example.org:8443/media/player/tracks/4711/"
    "properties?select=title,artist,duration&limit=100&offset=2000&order=title#section-4";

void enterUrls() {
    for (char const* const text : {SHORT_URL, LONG_URL}) {
        const std::string caseName = text == SHORT_URL ? "URL, short" : "URL, long";
        const std::vector<std::string> texts = {text};
        contest(caseName, "kova",
                [=] { return each(texts, [](const std::string& each) { return url(each); }); });
#ifdef KOVA_BENCH_URIPARSER
        contest(caseName, "uriparser", [=] {
            return each(texts, [](const std::string& each) {
                UriUriA uri;
                char const* error = nullptr;
                const int result = uriParseSingleUriA(&uri, each.c_str(), &error);
                uriFreeUriMembersA(&uri);
                return result;
            });
        });
#endif
#ifdef KOVA_BENCH_BOOST
        contest(caseName, "Boost", [=] {
            return each(texts, [](const std::string& each) { return boost::urls::url(each); });
        });
#endif
    }
}

std::vector<zel::UUID> uuids() {
    Random random;
    return inputs([&] {
        zel::UUID::Bytes bytes{};
        for (auto& byte : bytes) {
            byte = static_cast<unsigned char>(random.number(0, 255));
        }
        return zel::UUID(bytes, 4);
    });
}

std::vector<std::string> uuidTexts() {
    std::vector<std::string> texts;
    for (const zel::UUID& uuid : uuids()) {
        texts.push_back(uuid.toString());
    }
    return texts;
}

/// Parses a UUID with a table: accepts both cases and checks the hyphens.
bool parsePlainly(const std::string& text, zel::UUID::Bytes& bytes) {
    static const std::vector<signed char> digits = [] {
        std::vector<signed char> table(256, -1);
        for (int i = 0; i < 16; ++i) {
            table[static_cast<unsigned char>("0123456789abcdef"[i])] = static_cast<signed char>(i);
            table[static_cast<unsigned char>("0123456789ABCDEF"[i])] = static_cast<signed char>(i);
        }
        return table;
    }();
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-') {
        return false;
    }
    int all = 0;
    char const* at = text.data();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        at += *at == '-' ? 1 : 0;
        const int high = digits[static_cast<unsigned char>(at[0])];
        const int low = digits[static_cast<unsigned char>(at[1])];
        all |= high | low;
        bytes[i] = static_cast<unsigned char>(high << 4 | low);
        at += 2;
    }
    return all >= 0;
}

std::string printPlainly(const zel::UUID& uuid) {
    std::string text(36, '-');
    char* at = text.data();
    for (std::size_t i = 0; i < uuid.bytes().size(); ++i) {
        at += i == 4 || i == 6 || i == 8 || i == 10 ? 1 : 0;
        *at++ = "0123456789abcdef"[uuid.bytes()[i] >> 4];
        *at++ = "0123456789abcdef"[uuid.bytes()[i] & 15];
    }
    return text;
}

void enterKovaUuids() {
    contest("UUID, parse", "kova", [] {
        return each(uuidTexts(), [](const std::string& text) {
            zel::UUID uuid;
            benchmark::DoNotOptimize(zel::UUID::tryParse(uuid, text));
            return uuid;
        });
    });
    contest("UUID, parse", "plain", [] {
        return each(uuidTexts(), [](const std::string& text) {
            zel::UUID::Bytes bytes;
            benchmark::DoNotOptimize(parsePlainly(text, bytes));
            return bytes;
        });
    });
    contest("UUID, print", "kova",
            [] { return each(uuids(), [](const zel::UUID& uuid) { return uuid.toString(); }); });
    contest("UUID, print", "plain", [] { return each(uuids(), printPlainly); });
    contest("UUID of a name", "kova", [] {
        return each(uuidTexts(), [](const std::string& text) {
            zel::UUID uuid;
            benchmark::DoNotOptimize(uuid::createFromName(text, uuid));
            return uuid;
        });
    });
}

#ifdef KOVA_BENCH_LIBUUID
void enterLibuuid() {
    contest("UUID, parse", "libuuid", [] {
        return each(uuidTexts(), [](const std::string& text) {
            uuid_t uuid;
            benchmark::DoNotOptimize(uuid_parse(text.c_str(), uuid));
            return zel::UUID::Bytes{uuid[0]};
        });
    });
    contest("UUID, print", "libuuid", [] {
        return each(uuids(), [](const zel::UUID& uuid) {
            char text[37];
            uuid_unparse_lower(uuid.bytes().data(), text);
            return std::string(text, 36);
        });
    });
    contest("UUID of a name", "libuuid", [] {
        return each(uuidTexts(), [](const std::string& text) {
            uuid_t uuid;
            uuid_generate_sha1(uuid, *uuid_get_template("url"), text.data(), text.size());
            return zel::UUID::Bytes{uuid[0]};
        });
    });
}
#endif

#ifdef KOVA_BENCH_BOOST
void enterBoost() {
    namespace uuids = boost::uuids;
    contest("UUID, parse", "Boost", [] {
        return each(uuidTexts(),
                    [](const std::string& text) { return uuids::string_generator()(text); });
    });
    contest("UUID, print", "Boost", [] {
        return each(uuidTexts(), [value = uuids::string_generator()(uuidTexts()[0])](
                                     const std::string&) { return uuids::to_string(value); });
    });
    contest("UUID of a name", "Boost", [] {
        return each(uuidTexts(), [](const std::string& text) {
            return uuids::name_generator_sha1(uuids::ns::url())(text);
        });
    });
}
#endif

const Entries ENTRIES([] {
    enterUrls();
    enterKovaUuids();
#ifdef KOVA_BENCH_LIBUUID
    enterLibuuid();
#endif
#ifdef KOVA_BENCH_BOOST
    enterBoost();
#endif
});

}  // namespace

}  // namespace kova::bench
