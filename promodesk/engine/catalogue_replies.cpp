// The reply operations of the catalogue's kinds and the engine's request operations that use
// them.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "promodesk/engine/request_catalogue.h"
#include "promodesk/engine/text_routines.h"

namespace promodesk {

namespace {

// The answer of a bare-number kind as its event value: the number, -2 when the download
// failed or the answer holds no number (a failure never looks like a real 0).
MKT_EVENT_VALUE NumberValue(int ok, const std::string& text) {
    // The text is not looked at after a failed download, so leftovers in it cannot pass for a
    // number.
    if (!ok) return MKT_EV_DOWNLOADFAILED;
    const auto number = ParseNumberReply(text);
    // The number passes through unchanged, negative ones too. Callers therefore test n < 0, or
    // compare with MKT_EV_SESSIONINVALID, before they use it as an id or a count.
    return number ? *number : MKT_EV_DOWNLOADFAILED;
}

// A list answer: nullopt when it failed or is no list (the event value then in `failure`).
std::optional<MktXmlReply> ListReply(int ok, const std::string& text, bool utf8, MKT_EVENT_VALUE& failure) {
    // `failure` is written only on the two paths that return nullopt; with a list in hand the
    // caller must not read it.
    if (!ok) {
        failure = MKT_EV_DOWNLOADFAILED;
        return std::nullopt;
    }
    MktXmlReply reply = ParseXmlReply(text, utf8);
    if (reply.wellFormed) return reply;
    // Text that is no document may still be a bare -1, the service's refusal of the session. Any
    // other number, such as 0, counts here as a failed download.
    failure = ParseNumberReply(text) == -1 ? MKT_EV_SESSIONINVALID : MKT_EV_DOWNLOADFAILED;
    return std::nullopt;
}

// A list answer of a kind that reports a bare number as its event value (the summary, the
// trade-platform classes and a page of platforms): as ListReply, with the number as it came.
std::optional<MktXmlReply> ListOrNumberReply(int ok, const std::string& text, MKT_EVENT_VALUE& failure) {
    auto reply = ListReply(ok, text, false, failure);
    // Replaces the value ListReply chose: for the answer 0 that was MKT_EV_DOWNLOADFAILED, and
    // here it becomes 0. When the download itself failed, ListReply's value already fits and
    // stays.
    if (!reply && ok) failure = NumberValue(ok, text);
    return reply;
}

// Works on a copy of the cached record and hands the changed copy to `store`, which has to put it
// back; the cache is not touched here. An id that is not cached, or a text equal to the remarks
// already held, ends it without a write.
template <typename Record, typename Store>
void StoreRemarks(RecordStore<Record>& cache, int id, const std::string& text, Store store) {
    auto record = std::make_unique<Record>();
    if (!cache.Find(id, *record) || text == record->remarks) return;
    CopyField(record->remarks, text);
    store(*record);
}

// The module number picks the cache: 0 for products, 2 for posts, 3 for releases. For other
// modules the comment is not kept. The engine's Store calls get true as their last argument,
// unlike the cache-only StoreSite call for unknown forums further down.
void StoreComment(TMarketMgr& engine, int module, int id, const std::string& text) {
    MktCaches& caches = engine.Caches();
    if (module == 0) {
        StoreRemarks(caches.products, id, text, [&](const tagPRD_INFO& p) {
            engine.StoreProduct(p, true);
            engine.SetProductModule(id, 0, 1);
        });
    } else if (module == 2) {
        StoreRemarks(caches.weibos, id, text, [&](const tagMB_INFO& p) { engine.StoreWeibo(p, true); });
    } else if (module == 3) {
        StoreRemarks(caches.news, id, text, [&](const tagBRD_INFO& p) { engine.StoreNews(p, true); });
    }
}

}  // namespace

// Takes one answer by the kind of its request: parse the text, update the caches, then tell the
// listeners with Notify. `r` brings back the request's own arguments in a, b and c, whose meaning
// depends on the kind. Caches are filled before the event that announces them, so a listener
// reading them finds the new data. The mutexes taken here guard only the direct use of a map or
// field, and each is released before any call to Notify, the database or the engine; keep it so,
// because std::mutex cannot be locked twice by one thread.
void DispatchCatalogueReply(TMarketMgr& engine, const MktRequestRecord& r, int ok, const std::string& text) {
    MktCaches& caches = engine.Caches();
    const int module = r.a;
    MKT_EVENT_VALUE failure = 0;
    switch (r.kind) {
        case MKT_REQ_SAVEPRODUCT:
            engine.Notify(module, MKT_EV_SAVED, NumberValue(ok, text));
            break;
        case MKT_REQ_SAVEWEIBO: {
            const MKT_EVENT_VALUE n = NumberValue(ok, text);
            // The saved post moves from the compose page's id to the service's number.
            auto post = std::make_unique<tagMB_INFO>();
            // When the answer equals r.b the post already sits under its number and stays there. A
            // number that does not fit the 32-bit mbid moves nothing.
            if (n > 0 && n <= INT32_MAX && r.b != n && caches.weibos.Take(r.b, *post)) {
                post->mbid = static_cast<int32_t>(n);
                engine.StoreWeibo(*post, true);
            }
            // A negative n is a failure code and goes out alone; otherwise the event pairs r.c
            // with the number.
            engine.Notify(2, MKT_EV_SAVED, n < 0 ? n : MKT_EvPair(r.c, static_cast<int32_t>(n)));
            break;
        }
        case MKT_REQ_REPORTRESULT: {
            // Every outcome reaches OnReportAnswered with n as it came. Only a number above 0
            // first marks the report of r.b with state 1, so 0 and failures leave the stored state
            // alone.
            const MKT_EVENT_VALUE n = NumberValue(ok, text);
            if (n > 0)
                engine.Database().SaveReportState(r.b, 1);
            else if (n == MKT_EV_SESSIONINVALID)
                engine.Notify(module, MKT_EV_SESSION, MKT_EV_SESSIONINVALID);
            // Otherwise the report stays pending and goes again at the next sign-in.
            engine.OnReportAnswered(r.b, n);
            break;
        }
        case MKT_REQ_SITEDATE:
        case MKT_REQ_SITELIST:
        case MKT_REQ_READSTATE:
            // For the two site kinds a refused session is all that is told here. It goes to module
            // 0, whatever module the request carried.
            if (ok && ParseNumberReply(text) == -1) engine.Notify(0, MKT_EV_SESSION, MKT_EV_SESSIONINVALID);
            // Here 0 is the answer that marks the product as read, unlike the kinds where only a
            // number above 0 means success.
            if (r.kind == MKT_REQ_READSTATE && ok && ParseNumberReply(text) == 0) {
                // Only a cached product not yet marked read changes (and is written).
                auto product = std::make_unique<tagPRD_INFO>();
                if (caches.products.Find(r.b, *product) && product->read != 1) {
                    product->read = 1;
                    caches.products.Store(r.b, *product);
                    engine.Database().SaveReadFlag(r.b, 1);
                }
            }
            break;
        case MKT_REQ_RESULTLIST: {
            auto reply = ListReply(ok, text, true, failure);
            if (!reply) {
                // A page request ends either here or in Answered below, one of the two for each
                // reply, and in both cases before the event goes out.
                caches.resultPages.Failed(module, r.b, r.c);
                engine.Notify(module, MKT_EV_LIST, failure);
                break;
            }
            int total = 0;
            // Merged into the product cache in place (a listed product is a large record: one
            // copy of the page): a known product keeps its texts and takes the new status, read
            // flag and the service's counts (they follow the acknowledged report); only what
            // changed is written.
            std::vector<tagPRD_INFO> page = ParseProductList(*reply, &total, r.c);
            const size_t listed = page.size();
            std::vector<int> changed, readChanged;
            auto cached = std::make_unique<tagPRD_INFO>();
            for (auto& p : page) {
                // A product not cached yet is kept as the list gave it and counts as changed, so
                // it is written in full.
                if (!caches.products.Find(p.mid, *cached)) {
                    changed.push_back(p.mid);
                } else {
                    // Decides how much is written. A new status, suc or sucrate puts the product
                    // in `changed` for a full write; if only the read flag differs, it goes to
                    // `readChanged` and just that flag is saved. When both differ the full write
                    // is enough, because the flag is copied into the same record below.
                    if (cached->status != p.status || cached->suc != p.suc || cached->sucrate != p.sucrate) {
                        cached->status = p.status;
                        cached->suc = p.suc;
                        cached->sucrate = p.sucrate;
                        changed.push_back(p.mid);
                    } else if (cached->read != p.read) {
                        readChanged.push_back(p.mid);
                    }
                    // Must follow the comparison above, which needs the old flag.
                    cached->read = p.read;
                    // The merged record replaces the listed one, so the page that goes to
                    // resultList and resultPages carries the known texts as well.
                    p = *cached;
                }
                // An entry without a positive id stays in the page but does not enter the product
                // cache.
                if (p.mid > 0) caches.products.Store(p.mid, p);
            }
            // The caches were updated above in any case; this condition holds back only the
            // database writes when the list is the one already held.
            if (caches.resultList.Set(page) > 0) {
                for (const auto& p : page) {
                    // Stopping cuts short only the writes: the page is still marked as answered
                    // and the event still goes out.
                    if (engine.Stopping()) break;
                    if (std::find(changed.begin(), changed.end(), p.mid) != changed.end()) {
                        engine.StoreProduct(p, true);
                        engine.SetProductModule(p.mid, module, 1);
                    } else if (std::find(readChanged.begin(), readChanged.end(), p.mid) != readChanged.end()) {
                        engine.Database().SaveReadFlag(p.mid, p.read);
                    }
                }
            }
            caches.resultPages.Answered(module, r.b, r.c, total, page);
            // The pair holds the total named by the answer and the rows of this page: 57 results
            // shown 20 at a time give (57, 20).
            engine.Notify(module, MKT_EV_LIST, MKT_EvPair(total, static_cast<int32_t>(listed)));
            break;
        }
        case MKT_REQ_STATUS: {
            const MKT_EVENT_VALUE n = NumberValue(ok, text);
            if (n < 0) {
                engine.Notify(module, MKT_EV_STATUS, n);
                break;
            }
            auto product = std::make_unique<tagPRD_INFO>();
            // An answer of 0, an uncached product or an unchanged status ends without any event.
            // After a change the event carries the product's id rather than its status, which the
            // listener finds in the cache.
            if (n >= 1 && caches.products.Find(r.b, *product) && product->status != n) {
                product->status = static_cast<int>(n);
                engine.StoreProduct(*product, true);
                engine.SetProductModule(r.b, r.a, 1);
                engine.Notify(module, MKT_EV_STATUS, r.b);
            }
            break;
        }
        case MKT_REQ_RESULTURL: {
            auto reply = ListReply(ok, text, true, failure);
            if (!reply) {
                engine.Notify(module, MKT_EV_URLS, failure);
                break;
            }
            auto urls = ParseResultUrls(*reply, r.b);
            // A result without its address keeps the one known for its site.
            tagMKT_RESULTURL known{};
            for (auto& url : urls)
                if (!url.static_[0] && engine.GetCachedResult(r.b, url.siteid, known)) CopyField(url.static_, known.static_);
            // The false marks these rows as the published half; the forum answer passes true for
            // its own, so each half is replaced on its own.
            if (caches.resultUrls.Set(urls) > 0) engine.ReplaceResults(r.b, urls, false);
            const int n = static_cast<int>(urls.size());
            // A full page ends here; a short one goes on to the forums, whose answer ends it.
            int begin = -1, count = -1;
            // A setting that cannot be read counts as -1. Without a begin value the request always
            // goes on to the forums; with a begin value but no count, any page counts as full,
            // since n >= -1.
            if (!engine.TGetInt("requesturl_begin", &begin)) begin = -1;
            if (!engine.TGetInt("requesturl_count", &count)) count = -1;
            // Traced with begin 0 and count 20: an answer of 20 addresses ends here with (r.b,
            // 20), while one of 12 goes on to the forum request with c = 12.
            if (begin != -1 && n >= count) {
                engine.Notify(module, MKT_EV_URLS, MKT_EvPair(r.b, n));
                break;
            }
            // Already on the worker: the forum request goes out from here, carrying how many
            // published results this answer listed so the end can report both halves.
            MktRequest forum = catalogue::Forum(engine.SessionId(), module, r.b);
            forum.record.c = n;
            engine.SendRequest(forum);
            break;
        }
        case MKT_REQ_POSTRIGHTS: {
            // Tested apart because ParsePostRights is given only the text and cannot know that the
            // download failed.
            if (!ok) {
                engine.Notify(module, MKT_EV_POSTRIGHTS, MKT_EV_DOWNLOADFAILED);
                break;
            }
            engine.Notify(module, MKT_EV_POSTRIGHTS, ParsePostRights(text, nullptr, nullptr, nullptr));
            break;
        }
        case MKT_REQ_FORUM: {
            auto reply = ListReply(ok, text, false, failure);
            if (!reply) {
                engine.Notify(module, MKT_EV_URLS, failure);
                break;
            }
            const auto forum = ParseForumResults(*reply, r.b);
            // A forum the site list does not know joins it (cache only) at level 3, nameless.
            for (const auto& result : forum) {
                // A negative site id never joins the list, and a site that already has an entry
                // keeps its level and name.
                if (result.siteid < 0 || engine.HasSiteEntry(result.siteid) == 1) continue;
                tagMKT_SITEINFO site{};
                site.siteid = result.siteid;
                site.level = 3;
                engine.StoreSite(site, false);
            }
            if (caches.forumResults.Set(forum) > 0) engine.ReplaceResults(r.b, forum, true);
            // Always the end of a result-address request: a page waiting for it must hear it
            // even when the forums did not change. The count covers both halves listed.
            const int published = r.c > 0 ? r.c : 0;
            // With 12 published results carried in r.c and 3 forums listed, the event says (r.b,
            // 15). A count of 0 or below adds nothing.
            engine.Notify(module, MKT_EV_URLS, MKT_EvPair(r.b, static_cast<int32_t>(forum.size()) + published));
            break;
        }
        case MKT_REQ_WEIBOCLASS: {
            auto reply = ListReply(ok, text, true, failure);
            if (!reply) {
                engine.Notify(2, MKT_EV_CLASSES, failure);
                break;
            }
            const auto classes = ParseWeiboClasses(*reply);
            bool changed;
            {
                std::lock_guard<std::mutex> guard(caches.classLock);
                // The first answer for r.b creates an empty entry here. If that answer lists no
                // classes it equals the new entry, so it is neither saved nor told.
                auto& current = caches.weiboClasses[r.b];
                // The sizes are compared first because std::equal reads as many elements from
                // `classes` as `current` holds, which would run past the end of a shorter answer.
                changed = current.size() != classes.size() ||
                          !std::equal(current.begin(), current.end(), classes.begin(), [](const auto& x, const auto& y) {
                              return x.id == y.id && std::strcmp(x.name, y.name) == 0;
                          });
                current = classes;
            }
            if (changed) {
                engine.Database().SaveWeiboClasses(r.b, classes);
                engine.Notify(2, MKT_EV_CLASSES, r.b);
            }
            break;
        }
        case MKT_REQ_SOURCEBASE: {
            auto reply = ListReply(ok, text, true, failure);
            if (!reply) {
                engine.Notify(3, MKT_EV_CLASSES, failure);
                break;
            }
            MktSourceBase base = ParseSourceBase(*reply);
            engine.SetMediaClasses(base.classes, base.subclasses);
            // An answer without a channel element leaves the known channels as they were.
            const bool channels = std::any_of(reply->children.begin(), reply->children.end(),
                                              [](const MktXmlChild& c) { return c.name == "channel"; });
            // The presence of the element decides, not the number of channels read from it: an
            // answer that has the element replaces the known channels, even by an empty list.
            if (channels) {
                std::lock_guard<std::mutex> guard(caches.storeLock);
                caches.channels = base.channels;
            }
            engine.Database().SaveMediaClasses(base.classes, base.subclasses);
            if (channels) engine.Database().SaveChannels(base.channels);
            engine.Notify(3, MKT_EV_CLASSES, 1);
            break;
        }
        case MKT_REQ_LOGINSCORE:
        case MKT_REQ_ACCOUNTHOURS:
        case MKT_REQ_SCORE:
        case MKT_REQ_CHECKRESULT:
        case MKT_REQ_INCDATA: {
            // The login score, the account hours and the calculated score share one event, so a
            // listener cannot tell from the event alone which of them was answered.
            const int event = r.kind == MKT_REQ_CHECKRESULT ? MKT_EV_CHECKRESULT
                              : r.kind == MKT_REQ_INCDATA   ? MKT_EV_INCLUSION
                                                            : MKT_EV_SCORE;
            // After a failed download an empty reply stands in, so the checks below can look at
            // `reply` without asking for `ok` first.
            const MktXmlReply reply = ok ? ParseXmlReply(text, r.kind != MKT_REQ_CHECKRESULT && r.kind != MKT_REQ_INCDATA)
                                         : MktXmlReply{};
            // The calculated score is asked after each publication, which no page waits on: only a
            // score that changed is told, never a failure; a refused session is still told, as
            // every answer tells it.
            if (r.kind == MKT_REQ_SCORE && !reply.wellFormed) {
                if (ok && ParseNumberReply(text) == -1) engine.Notify(module, event, MKT_EV_SESSIONINVALID);
                break;
            }
            // Has to come after the check of the calculated score, whose failed downloads would
            // otherwise be told here.
            if (!ok) {
                engine.Notify(module, event, MKT_EV_DOWNLOADFAILED);
                break;
            }
            if (!reply.wellFormed) {
                // No document but perhaps a number: a refused session, a plain 0 or another code
                // goes out as the event's value.
                const MKT_EVENT_VALUE n = NumberValue(ok, text);
                // A login score above 0 that is no document is no answer to tell.
                if (!(r.kind == MKT_REQ_LOGINSCORE && n > 0)) engine.Notify(module, event, n);
                break;
            }
            // A value the answer leaves out keeps the one held before.
            auto take = [&](auto& field, const char* name) {
                // Presence is looked up by element name, so that an element left out can be told
                // from one that is there but empty. One that is present without a number sets the
                // field to 0.
                const bool present = std::any_of(reply.children.begin(), reply.children.end(),
                                                 [&](const MktXmlChild& c) { return c.name == name; });
                if (present) field = ParseNumberReply(reply.Data(name)).value_or(0);
                return present;
            };
            // 1 sends the event and 0 holds it back; only the calculated score sets it to 0.
            MKT_EVENT_VALUE value = 1;
            bool chainHours = false;
            {
                // Covers just the changes to the score, check and inclusion caches. Posting and
                // telling wait until the lock is released.
                std::lock_guard<std::mutex> guard(caches.scoreLock);
                switch (r.kind) {
                    case MKT_REQ_LOGINSCORE:
                        take(caches.score.userid, "userid");
                        take(caches.score.score, "score");
                        // The menu is text, so its presence is checked by hand instead of through
                        // take, which would store a number.
                        if (std::any_of(reply.children.begin(), reply.children.end(),
                                        [](const MktXmlChild& c) { return c.name == "menu"; }))
                            CopyField(caches.score.menu, reply.Data("menu"));
                        // No event is sent on this path. The hours' answer comes back through this
                        // same block, as MKT_REQ_ACCOUNTHOURS, with the same module number.
                        chainHours = true;
                        break;
                    case MKT_REQ_ACCOUNTHOURS:
                        take(caches.score.hours, "hours");
                        take(caches.score.level, "level");
                        break;
                    case MKT_REQ_SCORE: {
                        int score = caches.score.score;
                        // `score` starts as the held value. With 120 held, an answer of 120 or one
                        // without a score gives 0 and no event, while 135 gives 1. The comparison
                        // must come before the new score is stored on the next line.
                        value = take(score, "score") && score != caches.score.score ? 1 : 0;
                        caches.score.score = score;
                        break;
                    }
                    case MKT_REQ_CHECKRESULT: {
                        // The entry is created on the first answer for a module; later answers
                        // change only the values they bring.
                        tagCHK_RESULT& result = caches.checkResults[module];
                        take(result.lastdate, "lastdate");
                        take(result.score, "score");
                        break;
                    }
                    // Of the kinds sharing this block only MKT_REQ_INCDATA is left for this
                    // branch. A new kind added to the case labels above needs its own case here,
                    // or it would fill the inclusion counts.
                    default: {
                        tagMKT_INCLUSION& counts = caches.inclusion[module];
                        take(counts.inc_baidu, "inc_baidu");
                        take(counts.inc_google, "inc_google");
                        take(counts.inc_soso, "inc_soso");
                        take(counts.inc_sogou, "inc_sogou");
                        take(counts.inc_360, "inc_360");
                        break;
                    }
                }
            }
            // The login score goes on with the account hours, which report the event.
            if (chainHours)
                engine.PostToWorker(TM_MKT_ACCOUNTHOURS, static_cast<WPARAM>(module), 0);
            else if (value)
                engine.Notify(module, event, value);
            break;
        }
        case MKT_REQ_WEIBOHOST:
        case MKT_REQ_WEIBODETAIL: {
            auto reply = ListReply(ok, text, true, failure);
            const int event = r.kind == MKT_REQ_WEIBOHOST ? MKT_EV_HOSTS : MKT_EV_URLS;
            if (!reply) {
                engine.Notify(2, event, failure);
                break;
            }
            std::vector<tagMKT_SITE> hosts;
            if (r.kind == MKT_REQ_WEIBOHOST) {
                hosts = ParseWeiboHosts(*reply, r.b, r.c);
                {
                    std::lock_guard<std::mutex> guard(caches.storeLock);
                    // Hosts are added to the cache or replaced by id and never dropped, so those
                    // of other platforms and classes stay. A host without a positive id is listed
                    // but not cached.
                    for (const auto& h : hosts)
                        if (h.id > 0) caches.hostCache[h.id] = h;
                }
            } else {
                const auto detail = ParseWeiboDetail(*reply, r.b);
                {
                    std::lock_guard<std::mutex> guard(caches.storeLock);
                    // All old rows of this post go before the new ones enter. Several rows share
                    // the key r.b, so emplacing alone would add to the old detail instead of
                    // replacing it.
                    caches.weiboDetail.erase(r.b);
                    for (const auto& d : detail) caches.weiboDetail.emplace(r.b, d);
                    // The detail names a host anew: the cached host takes its name and address
                    // and keeps its platform, class and price.
                    for (const auto& d : detail) {
                        if (d.hid <= 0) continue;
                        // For a host not seen before this creates an entry, which then has just
                        // its id, name and address.
                        tagMKT_SITE& host = caches.hostCache[d.hid];
                        host.id = d.hid;
                        CopyField(host.name, d.name);
                        CopyField(host.url, d.url);
                    }
                }
                engine.Database().SaveWeiboResults(r.b, detail);
                // Builds the host list of this post from the caches filled above, so it has to
                // follow that block. It is called after storeLock has been released.
                engine.GetCachedWeiboDetail(hosts, r.b);
            }
            // n serves twice: above 0 it says that the list changed, and it is also the count that
            // the event carries. Otherwise nothing is saved or told.
            const int n = caches.hosts.Set(hosts);
            // An answer equal to the current list writes nothing.
            if (n > 0 && r.kind == MKT_REQ_WEIBOHOST) engine.Database().SaveWeiboHosts(r.b, r.c, hosts);
            if (n > 0)
                engine.Notify(2, event, r.kind == MKT_REQ_WEIBOHOST ? n : MKT_EvPair(r.b, n));
            break;
        }
        case MKT_REQ_WEIBOLIST: {
            auto reply = ListReply(ok, text, true, failure);
            if (!reply) {
                engine.Notify(2, MKT_EV_LIST, failure);
                break;
            }
            // A known post keeps its own content and takes the new time and status.
            std::vector<tagMB_INFO> list = ParseWeiboList(*reply, r.c);
            auto cached = std::make_unique<tagMB_INFO>();
            for (auto& post : list) {
                // Only time and status are taken from the answer, and the cached copy then
                // replaces the listed one. The list thus shows full posts although the service
                // sends short rows.
                if (caches.weibos.Find(post.mbid, *cached)) {
                    cached->time = post.time;
                    cached->status = post.status;
                    post = *cached;
                }
                if (post.mbid > 0) caches.weibos.Store(post.mbid, post);
            }
            const int n = caches.weiboList.Set(list);
            // An empty page is told too: a result list waiting for it would otherwise wait for good.
            if (list.empty()) engine.Notify(2, MKT_EV_LIST, 0);
            if (n > 0) {
                // Told before the writes: the caches are complete by now, so a page need not wait
                // until every post is in the database.
                engine.Notify(2, MKT_EV_LIST, n);
                for (const auto& post : list) {
                    if (engine.Stopping()) break;
                    if (post.mbid > 0) engine.Database().SaveWeibo(post);
                }
            }
            break;
        }
        case MKT_REQ_WEIBOSTATUS:
        case MKT_REQ_NEWSSTATUS: {
            // The range tests below keep 0, failure codes and numbers beyond 32 bits out of the
            // cached status, which therefore changes only to a value of 1 or more.
            const MKT_EVENT_VALUE n = NumberValue(ok, text);
            // A new status of a cached post or release is kept, in mkt.db too.
            if (n >= 1 && n <= INT32_MAX && r.kind == MKT_REQ_WEIBOSTATUS) {
                auto post = std::make_unique<tagMB_INFO>();
                if (caches.weibos.Find(r.b, *post) && post->status != n) {
                    post->status = static_cast<int32_t>(n);
                    engine.StoreWeibo(*post, true);
                }
            } else if (n >= 1 && n <= INT32_MAX) {
                auto release = std::make_unique<tagBRD_INFO>();
                if (caches.news.Find(r.b, *release) && release->status != n) {
                    release->status = static_cast<int32_t>(n);
                    engine.StoreNews(*release, true);
                }
            }
            // Every status request ends with the item's id, also after a failed download, so a
            // page waiting for it is answered; a refused session is told first (a post's answer
            // tells only that).
            if (n == MKT_EV_SESSIONINVALID) {
                engine.Notify(module, MKT_EV_STATUS, MKT_EV_SESSIONINVALID);
                if (r.kind == MKT_REQ_WEIBOSTATUS) break;
            }
            engine.Notify(module, MKT_EV_STATUS, r.b);
            break;
        }
        case MKT_REQ_NEWSSITE: {
            auto reply = ListReply(ok, text, true, failure);
            if (!reply) {
                engine.Notify(3, MKT_EV_NEWSSITES, failure);
                break;
            }
            const auto sites = ParseNewsSites(*reply, r.b, r.c);
            // The result of Set is not used: the database write and the event follow also when the
            // sites are the same as before.
            caches.newsSites.Set(sites);
            {
                std::lock_guard<std::mutex> guard(caches.storeLock);
                // Only the sites of this wid and swid pair are replaced; those cached for other
                // pairs stay. An empty answer therefore clears the pair.
                std::erase_if(caches.newsSiteCache, [&](const tagBRD_SITE& s) { return s.wid == r.b && s.swid == r.c; });
                caches.newsSiteCache.insert(caches.newsSiteCache.end(), sites.begin(), sites.end());
            }
            engine.Database().SaveNewsSites(r.b, r.c, sites);
            engine.Notify(3, MKT_EV_NEWSSITES, static_cast<MKT_EVENT_VALUE>(sites.size()));
            break;
        }
        case MKT_REQ_NEWSSOURCE: {
            auto reply = ListReply(ok, text, true, failure);
            if (!reply) {
                engine.Notify(3, MKT_EV_NEWSSOURCES, failure);
                break;
            }
            auto sources = ParseNewsSources(*reply);
            // A known source keeps its name and channel: the answer brings neither.
            tagBRD_SRC known{};
            for (auto& source : sources) {
                // A negative result means the source is unknown. The skip also matters because
                // `known` is shared by all rounds and could still hold the source before.
                if (engine.GetNewsSource(known, source.srcid) < 0) continue;
                CopyField(source.name, known.name);
                CopyField(source.channel, known.channel);
            }
            engine.SetNewsSources(r.b, sources);
            engine.Database().SaveNewsSources(r.b, sources);
            engine.Notify(3, MKT_EV_NEWSSOURCES, r.b);
            break;
        }
        case MKT_REQ_NEWSLIST: {
            auto reply = ListReply(ok, text, true, failure);
            if (!reply) {
                engine.Notify(3, MKT_EV_LIST, failure);
                break;
            }
            // A known release keeps its type, title and keywords and takes the new time and status.
            std::vector<tagBRD_INFO> list = ParseNewsList(*reply, r.c);
            auto cached = std::make_unique<tagBRD_INFO>();
            for (auto& release : list) {
                // Works as for the posts: the cached release takes the two new values and then
                // stands in the list in place of the short row.
                if (caches.news.Find(release.bid, *cached)) {
                    cached->time = release.time;
                    cached->status = release.status;
                    release = *cached;
                }
                if (release.bid > 0) caches.news.Store(release.bid, release);
            }
            // The condition covers only the writes. The event below goes out also for an unchanged
            // list or an empty one, with the value 0 for the latter.
            if (caches.newsList.Set(list) > 0) {
                for (const auto& release : list) {
                    if (engine.Stopping()) break;
                    if (release.bid > 0) engine.Database().SaveNews(release);
                }
            }
            engine.Notify(3, MKT_EV_LIST, static_cast<MKT_EVENT_VALUE>(list.size()));
            break;
        }
        case MKT_REQ_NEWSURL: {
            auto reply = ListReply(ok, text, true, failure);
            if (!reply) {
                engine.Notify(3, MKT_EV_URLS, failure);
                break;
            }
            auto urls = ParseNewsUrls(*reply);
            // A known source keeps its class, channel and price.
            tagBRD_SRC known{};
            for (auto& url : urls) {
                // The merge runs the other way round than for the sources above: there the cached
                // name wins, here name and address come from the answer and the rest from the
                // cache.
                if (engine.GetNewsSource(known, url.srcid) < 0) continue;
                known.srcid = url.srcid;
                CopyField(known.name, url.name);
                CopyField(known.url, url.url);
                url = known;
            }
            caches.newsUrls.Set(urls);
            // Built after the merge, one row per address, tied to the release r.b. The same rows
            // go to the cache and to the database.
            std::vector<tagMKT_BRDRESULT> results;
            for (const auto& u : urls) {
                tagMKT_BRDRESULT result{};
                result.bid = r.b;
                result.srcid = u.srcid;
                CopyField(result.name, u.name);
                CopyField(result.url, u.url);
                results.push_back(result);
            }
            {
                std::lock_guard<std::mutex> guard(caches.storeLock);
                // Clears every old row of this release first, as several rows share its key; an
                // answer without addresses leaves none.
                caches.newsResults.erase(r.b);
                for (const auto& result : results) caches.newsResults.emplace(r.b, result);
            }
            engine.Database().SaveNewsResults(r.b, results);
            engine.Notify(3, MKT_EV_URLS, MKT_EvPair(r.b, static_cast<int32_t>(urls.size())));
            break;
        }
        case MKT_REQ_COMMENT: {
            if (!ok) {
                engine.Notify(module, MKT_EV_COMMENTS, MKT_EV_DOWNLOADFAILED);
                break;
            }
            // Tested before the text is used, or a refused session would be stored as the record's
            // comment.
            if (ParseNumberReply(text) == -1) {
                engine.Notify(module, MKT_EV_COMMENTS, MKT_EV_SESSIONINVALID);
                break;
            }
            // The commented record keeps the comment in its remarks (written only when new), which
            // the next request of its comment reports first, in this session or a later one.
            if (text != "0") StoreComment(engine, module, r.b, text);
            // The id is told also when the answer was "0" and nothing was stored, so a waiting
            // page always gets its answer.
            engine.Notify(module, MKT_EV_COMMENTS, r.b);
            break;
        }
        case MKT_REQ_USERDOMAIN: {
            if (!ok) {
                engine.Notify(module, MKT_EV_DOMAINUPLOADED, MKT_EV_DOWNLOADFAILED);
                break;
            }
            const auto number = ParseNumberReply(text);
            // Only a text made up of digits, minus signs, blanks and line ends counts as a code,
            // and then only -1 or 0. So "0\r\n" gives the event value 0, while a text that merely
            // starts with such a number is kept as the answer.
            if (number && (*number == -1 || *number == 0) && text.find_first_not_of("-0123456789 \r\n") == std::string::npos) {
                engine.Notify(module, MKT_EV_DOMAINUPLOADED, *number);
                break;
            }
            const char* kept;
            {
                // The event value is a pointer into this string. The next answer of this kind
                // replaces the string, so a listener has to copy the text before then. The lock
                // covers the replacement, not the listener's reading.
                std::lock_guard<std::mutex> guard(caches.keptLock);
                caches.keptDomainAnswer = text;
                kept = caches.keptDomainAnswer.c_str();
            }
            engine.Notify(module, MKT_EV_DOMAINUPLOADED, reinterpret_cast<MKT_EVENT_VALUE>(kept));
            break;
        }
        case MKT_REQ_SUMMARY: {
            auto reply = ListOrNumberReply(ok, text, failure);
            if (!reply) {
                engine.Notify(module, MKT_EV_SUMMARY, failure);
                break;
            }
            // Stays 0 when the answer has no entry for the asked module.
            MKT_EVENT_VALUE total = 0;
            {
                std::lock_guard<std::mutex> guard(caches.scoreLock);
                // Every module in the answer is cached, though the event tells only the total of
                // the module that asked.
                for (const auto& sum : ParseSummary(*reply)) {
                    caches.summaries[sum.module] = sum;
                    if (sum.module == module) total = sum.total;
                }
            }
            engine.Notify(module, MKT_EV_SUMMARY, total);
            break;
        }
        case MKT_REQ_PLATFORMCLASS: {
            auto reply = ListOrNumberReply(ok, text, failure);
            if (!reply) {
                engine.Notify(module, MKT_EV_PLATFORMCLASSES, failure);
                break;
            }
            const auto classes = ParsePlatformClasses(*reply);
            caches.platformClasses.Set(classes);
            engine.Database().SavePlatformClasses(classes);
            engine.Notify(module, MKT_EV_PLATFORMCLASSES, static_cast<MKT_EVENT_VALUE>(classes.size()));
            break;
        }
        case MKT_REQ_PLATFORMLIST: {
            auto reply = ListOrNumberReply(ok, text, failure);
            if (!reply) {
                engine.Notify(module, MKT_EV_PLATFORMLIST, failure);
                break;
            }
            int total = 0;
            auto platforms = ParsePlatformList(*reply, r.b, r.c, &total);
            // Must run before the list is moved into the cache on the next line; `platforms` is
            // not to be read after that.
            for (auto& platform : platforms) engine.NotePlatformIcon(platform);
            caches.platformList.Set(std::move(platforms));
            // The second half is r.c from the request, not the number of rows, so an empty page is
            // told in the same way as a full one.
            engine.Notify(module, MKT_EV_PLATFORMLIST, MKT_EvPair(total, r.c));
            break;
        }
        case MKT_REQ_CONTACT: {
            const MKT_EVENT_VALUE n = NumberValue(ok, text);
            // As with a saved post, a failure goes out alone and a result is paired with r.c.
            engine.Notify(module, MKT_EV_CONTACTSENT, n < 0 ? n : MKT_EvPair(r.c, static_cast<int32_t>(n)));
            break;
        }
        // From here to MKT_REQ_APPOPEN the answer is just a number. It changes no cache, and
        // failures reach the listener as the value of the same event.
        case MKT_REQ_UPLOADCHECKRESULT:
            engine.Notify(module, MKT_EV_CHECKUPLOADED, NumberValue(ok, text));
            break;
        case MKT_REQ_UPLOADINCDATA:
            engine.Notify(module, MKT_EV_INCLUSIONUPLOADED, NumberValue(ok, text));
            break;
        case MKT_REQ_SEOSERVICE:
            engine.Notify(module, MKT_EV_SEOSERVICE, NumberValue(ok, text));
            break;
        case MKT_REQ_ADDPLATFORM:
            engine.Notify(module, MKT_EV_PLATFORMADDED, NumberValue(ok, text));
            break;
        case MKT_REQ_UPDATEPLATFORM:
            engine.Notify(module, MKT_EV_PLATFORMUPDATED, NumberValue(ok, text));
            break;
        case MKT_REQ_REMOVEPLATFORM:
            engine.Notify(module, MKT_EV_PLATFORMREMOVED, NumberValue(ok, text));
            break;
        case MKT_REQ_PLATFORMACCOUNT:
            engine.Notify(module, MKT_EV_ACCOUNTSET, NumberValue(ok, text));
            break;
        case MKT_REQ_TITLEREPEAT:
            engine.Notify(module, MKT_EV_TITLEREPEAT, NumberValue(ok, text));
            break;
        case MKT_REQ_COUNT:
            // Told to module 0, whatever module the request carries.
            engine.Notify(0, MKT_EV_COUNT, NumberValue(ok, text));
            break;
        case MKT_REQ_APPOPEN:
            // A request made with a negative module is answered without an event.
            if (module >= 0) engine.Notify(module, MKT_EV_APPOPENED, NumberValue(ok, text));
            break;
        default:
            // Kinds whose answers the later engine operations read (sites, icons, payload,
            // scores, inclusion, search engines) or that are never sent.
            break;
    }
}

// Turns a message into the request it stands for; the login score reaches it by posting
// TM_MKT_ACCOUNTHOURS. The numbers travel in wParam and lParam, and their order differs by
// message, so a sender must match the case it aims at. The session id is read once on entry and
// used for the whole message. Unknown messages are ignored.
void OnCatalogueThreadMessage(TMarketMgr& engine, UINT message, WPARAM wParam, LPARAM lParam) {
    const std::string sid = engine.SessionId();
    switch (message) {
        case TM_MKT_SITELIST:
            engine.SendRequest(catalogue::SiteList(sid, static_cast<int>(wParam), static_cast<int>(lParam)));
            break;
        case TM_MKT_FORUM:
            engine.SendRequest(catalogue::Forum(sid, static_cast<int>(wParam), static_cast<int>(lParam)));
            break;
        case TM_MKT_REPORTRESULT:
            // wParam mid, lParam module: the module's score, then the product's result report.
            engine.SendRequest(catalogue::Score(sid, static_cast<int>(lParam)));
            engine.ReportResultsOf(static_cast<int>(wParam), static_cast<int>(lParam));
            break;
        case TM_MKT_ACCOUNTHOURS:
            engine.SendRequest(catalogue::AccountHours(sid, static_cast<int>(wParam)));
            break;
        default:
            break;
    }
}

// Sends the request of a recorded step, with the session id of now and the item as the cache holds
// it now. For modules 0 and 1, step 1 asks for the posting rights and step 2 saves the product
// step.id; for module 2, step 2 saves the post with the recorded hosts. When the item is not
// cached, or for any other pair of module and step, nothing is sent and no event is raised here.
void ResumeCatalogueStep(TMarketMgr& engine, const MktStepRecord& step) {
    if ((step.module == 0 || step.module == 1) && step.step == 1) {
        engine.SendRequest(catalogue::PostRights(engine.SessionId(), step.module));
    } else if ((step.module == 0 || step.module == 1) && step.step == 2) {
        auto product = std::make_unique<tagPRD_INFO>();
        if (engine.Caches().products.Find(step.id, *product))
            engine.SendRequest(catalogue::SaveProduct(engine.SessionId(), *product, step.module));
    } else if (step.module == 2 && step.step == 2) {
        auto post = std::make_unique<tagMB_INFO>();
        if (engine.Caches().weibos.Find(step.id, *post))
            engine.SendRequest(catalogue::SaveWeibo(engine.SessionId(), *post, step.hosts));
    }
}

}  // namespace promodesk
