#pragma once

#include <httplib.h>

#include "answer.h"
#include "sim_context.h"

namespace qinghe::sim {

// GET /login.htm: the login form. POST /login.htm: a filled form sets the session cookies
// (cookie2, unb and sgcookie HttpOnly) and redirects to /mytaobao/index.html.
Answer LoginPage(SimContext& ctx, const httplib::Request& req);

// /mytaobao/index.html redirects to /mlapp/mytaobao.html when logged in, else to the login
// page; /mlapp/mytaobao.html is the account page.
Answer AccountPage(const SimContext& ctx, const httplib::Request& req);

// /item.htm?id=<item id>: the item's page; 404 with a notice for an unknown id.
Answer ItemPage(const SimContext& ctx, const httplib::Request& req);

}  // namespace qinghe::sim
