#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "notify/notify_item.h"

namespace qinghe {

// The id every message of an alert carries, so a receiver can tell a repeat from a new
// message: "qh-" + a hash of the alert's kind, the channel's name, the first and last item of
// the claimed batch (and the digest's day), then "-" + the message's part number (1, 2, ...).
// A retry of the same batch on the same channel builds the same ids.
std::string AlertIdBase(BatchKind kind, std::string_view channel, std::string_view first_item,
                        std::string_view last_item, std::string_view day = {});
std::string AlertId(std::string_view base, std::size_t part);

}  // namespace qinghe
