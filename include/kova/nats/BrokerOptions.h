#pragma once

#include <chrono>
#include <string>

namespace kova::nats {

/// How to reach a broker (`nats-server`), and how to talk through it. Clients and servers have the
/// same options.
///
/// A broker that does not require a login needs none of them. At most one of these logins may be
/// set: user and password, token, NKey, credentials file; none if the URL of the broker contains a
/// login ("nats://USER:PASSWORD@HOST", "nats://TOKEN@HOST"). A plain value type. Not synchronized.
///
///     kova::nats::BrokerOptions broker;
///     broker.user = "car-17";
///     broker.password = "secret";
///     broker.caFile = "/etc/kova/ca.pem";
///     broker.heartbeat = std::chrono::seconds(2);
struct BrokerOptions {
    /// The first tokens of all subjects: letters, digits, "-" and "_", with "." between tokens.
    /// Clients and servers with different prefixes do not see each other.
    std::string prefix = "kova";
    /// The first tokens of the subjects on which a client receives answers. A broker that restricts
    /// subjects has to allow the client to subscribe to INBOX_PREFIX.>
    std::string inboxPrefix = "_INBOX";

    /// @{
    /// The login with user and password.
    std::string user = {};
    std::string password = {};
    /// @}
    /// The login with a token.
    std::string token = {};
    /// @{
    /// The login with an NKey: the public key ("U...") and the file that contains its seed.
    std::string nkey = {};
    std::string nkeySeedFile = {};
    /// @}
    /// The login with a credentials file: the JWT of the user and the seed of the user's NKey, in
    /// the form that the tools of the broker write. Each attempt to connect reads the file, so it
    /// may be replaced before the JWT expires. While it cannot be read, there is no connection: 503
    /// with the reason.
    std::string credentialsFile = {};

    /// The file with the certificates (PEM) of the authorities that the broker's certificate must
    /// be signed by. Setting it, or `certificateFile`, requires TLS; so does a URL that begins with
    /// "tls://". If TLS is used and this is empty, the authorities of the system apply.
    std::string caFile = {};
    /// @{
    /// The files with the client's own certificate and its key (PEM), if the broker requires one.
    std::string certificateFile = {};
    std::string keyFile = {};
    /// @}

    /// While a request is open, both ends send something at least once in this time. An end that
    /// has been silent for two heartbeats counts as lost. 100 ms to 1 h; the client's value applies
    /// to its requests.
    std::chrono::milliseconds heartbeat = std::chrono::seconds(5);
    /// The longest duration of one attempt to connect to one server. At least 1 ms. The end of the
    /// process waits for an attempt that is under way.
    std::chrono::milliseconds connectLimit = std::chrono::seconds(2);
};

}  // namespace kova::nats
