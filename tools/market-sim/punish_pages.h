#pragma once

#include <httplib.h>

#include "answer.h"
#include "challenge_book.h"
#include "jsonp.h"
#include "sim_context.h"

namespace qinghe::sim {

// Whether a path is one of the verification pages: /punish, /_____tmd_____/punish and
// /punish/pass.
bool IsPunishPath(std::string_view path);

// GET /punish?x5secdata=...&x5step=1 (also under /_____tmd_____/): the verification page,
// whose button (id "pass") posts its form to /punish/pass. POST or GET /punish/pass: sets the
// x5sec cookie that passes the outstanding challenge and answers "验证通过".
Answer PunishPage(const SimContext& ctx, const httplib::Request& req);

// How a signed call is answered while the challenge is outstanding, in the challenge's style.
Answer ChallengeAnswer(const SimContext& ctx, const Challenge& challenge, const GatewayCall& call);

// A 302 to the login page, whose redirectURL is the request's own address.
Answer LoginRedirect(const SimContext& ctx, const httplib::Request& req);

}  // namespace qinghe::sim
