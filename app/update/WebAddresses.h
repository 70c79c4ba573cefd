#pragma once

#include <QString>
#include <optional>

namespace vizeru {

// The product's and the publisher's web sites and the update manifest are configuration:
// HTTPS defaults under a reserved name, each overridable by an environment variable so that
// tests can point them at a server on 127.0.0.1.
inline constexpr char kProductSiteEnv[] = "VIZERU_PRODUCT_SITE_URL";
inline constexpr char kPublisherSiteEnv[] = "VIZERU_PUBLISHER_SITE_URL";
inline constexpr char kUpdateManifestEnv[] = "VIZERU_UPDATE_MANIFEST_URL";
inline constexpr char kModelSiteEnv[] = "VIZERU_MODEL_SITE_URL";

inline constexpr char kDefaultProductSite[] = "https://vizeru.example.org";
inline constexpr char kDefaultPublisherSite[] = "https://vantrel.example.org";

// Why an address may not be used, or nothing when it may: HTTPS to any host, plain HTTP only
// to a loopback host.
std::optional<QString> webAddressProblem(const QString& address);

// The configured address, or the default when the variable is unset. A refused override is
// logged and the default is used instead.
QString productSiteUrl();
QString publisherSiteUrl();
// The host of the semantic model manifest as configured; the product site by default.
QString modelSiteUrl();

// The manifest address as configured (<product site>/update.json unless overridden). Not
// checked here: the update check refuses an unusable address with its own error.
QString updateManifestUrl();

} // namespace vizeru
