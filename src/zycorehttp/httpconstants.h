// One spelling, for the whole program, of every HTTP header name and content type it uses.
// Reply header names are lower case because replies are stored that way.
#pragma once

namespace ZyCore
{
inline constexpr char HTTP_OUT_HEADER_ACCEPT[] = "Accept";
inline constexpr char HTTP_OUT_HEADER_ACCEPT_LANGUAGE[] = "Accept-Language";
inline constexpr char HTTP_OUT_HEADER_AUTHORIZATION[] = "Authorization";
inline constexpr char HTTP_OUT_HEADER_CONNECTION[] = "Connection";
inline constexpr char HTTP_OUT_HEADER_CONTENT_LENGTH[] = "Content-Length";
inline constexpr char HTTP_OUT_HEADER_CONTENT_TRANSFER_ENCODING[] = "Content-Transfer-Encoding";
inline constexpr char HTTP_OUT_HEADER_CONTENT_TYPE[] = "Content-Type";
inline constexpr char HTTP_OUT_HEADER_COOKIE[] = "Cookie";
inline constexpr char HTTP_OUT_HEADER_DESTINATION[] = "Destination";
inline constexpr char HTTP_OUT_HEADER_USER_AGENT[] = "User-Agent";

inline constexpr char HTTP_IN_HEADER_CACHE_CONTROL[] = "cache-control";
inline constexpr char HTTP_IN_HEADER_CONTENT_TYPE[] = "content-type";
inline constexpr char HTTP_IN_HEADER_HOST[] = "host";
inline constexpr char HTTP_IN_HEADER_LOCATION[] = "location";
inline constexpr char HTTP_IN_HEADER_RETRY_AFTER[] = "retry-after";
inline constexpr char HTTP_IN_HEADER_SET_COOKIE[] = "set-cookie";

inline constexpr char HTTP_CONTENT_ZYSD_XML[] = "application/zysd+xml";
inline constexpr char HTTP_CONTENT_OCTET_STREAM[] = "application/octet-stream";
inline constexpr char HTTP_CONTENT_VND_ZY_MESH[] = "application/vnd.zy.mesh";
inline constexpr char HTTP_CONTENT_XML[] = "application/xml";
inline constexpr char HTTP_CONTENT_JSON[] = "application/json";
inline constexpr char HTTP_CONTENT_TEXT_HTML[] = "text/html";
inline constexpr char HTTP_CONTENT_TEXT_HTML_UTF8[] = "text/html; charset=utf-8";
inline constexpr char HTTP_CONTENT_TEXT_PLAIN_UTF8[] = "text/plain; charset=utf-8";
inline constexpr char HTTP_CONTENT_TEXT_XML[] = "text/xml";
inline constexpr char HTTP_CONTENT_IMAGE_X_J2C[] = "image/x-j2c";
} // namespace ZyCore
