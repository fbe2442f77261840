// The pages' own script. Every page works without it; with it the site page steps through the
// snapshots without reloading itself, keeps the live picture fresh while automatic refresh is on,
// and, like the index and the video page, says plainly when the connection is lost, the session
// has ended or refreshing has paused. Nothing here claims "Live" for a picture it is not refreshing.
(function () {
  "use strict";

  // Periods, in milliseconds; a test may set its own before this script runs.
  var periods = {
    svv_refreshMs: 2000, // the live picture of a site
    svv_tileRefreshMs: 5000, // the index's tiles
    svv_idleMs: 15 * 60 * 1000, // no activity for this long pauses refreshing
    svv_videoWaitMs: 10000, // the video's first picture
    svv_freshMs: 60000, // a live picture older than this is no longer live: the camera is not sending
  };
  Object.keys(periods).forEach(function (name) { if (!window[name]) window[name] = periods[name]; });
  var setting = function (name) { return window[name]; };
  // Run by the site page's onload attribute, which it carries only while automatic refresh is on.
  window.svf_setup = function () {};

  var $ = function (id) { return document.getElementById(id); };
  var two = function (n) { return (n < 10 ? "0" : "") + n; };

  // The page's words in the viewer's language: the engine writes them into the page, "%1" standing
  // for a value. Dates and times are written the way that language writes them.
  function say(name, value) {
    var texts = $("texts"), node = texts && texts.content.querySelector('[data-text="' + name + '"]');
    var text = node ? node.textContent : name;
    return value === undefined ? text : text.replace("%1", value);
  }
  var locale = (function () {
    try { return Intl.DateTimeFormat.supportedLocalesOf([document.documentElement.lang]).length ? document.documentElement.lang : undefined; } catch (e) { return undefined; }
  })();

  // The language's own month and weekday names (Monday first), which a browser that lacks the
  // language's date data would otherwise give in its own.
  function names(name, count) {
    var list = say(name).split(",").map(function (item) { return item.trim(); });
    return list.length === count && list.every(Boolean) ? list : null;
  }
  var monthNames = names("MonthNames", 12), weekdayNames = names("WeekdayNames", 7);
  function weekdayName(date) { return weekdayNames ? weekdayNames[(date.getDay() + 6) % 7] : null; }

  // A date or time as the language writes it: the order and punctuation of its locale, its own
  // words for months and weekdays, and the 24-hour clock of the snapshots' names and the search.
  var dateParts = {
    day: { day: "numeric", month: "long", year: "numeric" },
    full: { weekday: "long", day: "numeric", month: "long", year: "numeric" },
    month: { month: "long", year: "numeric" },
    time: { hour: "2-digit", minute: "2-digit", second: "2-digit", hourCycle: "h23" },
    minute: { hour: "2-digit", minute: "2-digit", hourCycle: "h23" },
    moment: { day: "numeric", month: "long", year: "numeric", hour: "2-digit", minute: "2-digit", second: "2-digit", hourCycle: "h23" },
  };
  function dateText(date, kind) {
    var format = new Intl.DateTimeFormat(locale, dateParts[kind]);
    if (!format.formatToParts) return format.format(date);
    return format.formatToParts(date).map(function (part) {
      if (part.type === "month" && monthNames && !/^\d+$/.test(part.value)) return monthNames[date.getMonth()];
      if (part.type === "weekday" && weekdayNames) return weekdayName(date);
      return part.value;
    }).join("");
  }

  // ---------------------------------------------------------------------------- shared

  function sessionId() {
    var m = /(?:^|;\s*)IDHTTPSESSIONID=([^;]*)/i.exec(document.cookie);
    return m ? m[1] : "";
  }

  function recall(key) {
    try { return JSON.parse(localStorage.getItem("sentrovel." + key)) || {}; } catch (e) { return {}; }
  }

  function remember(key, value) {
    try { localStorage.setItem("sentrovel." + key, JSON.stringify(value)); } catch (e) { /* private mode */ }
  }

  // How this visitor got in, so the way back can be told when the session ends: the central
  // server's link carries an access key; a visitor without one signed in with a name and password.
  // The key itself leaves the address bar, where Reload and the history would keep it.
  function noteArrival() {
    var params = new URLSearchParams(location.search);
    var before = recall("arrival");
    var referrer = "";
    try { referrer = document.referrer ? new URL(document.referrer).origin : ""; } catch (e) { /* none */ }
    if (referrer === location.origin) referrer = "";
    if (params.has("accesskey")) {
      remember("arrival", { session: sessionId(), way: "central", central: referrer || before.central || "" });
    } else if (before.session !== sessionId()) {
      remember("arrival", { session: sessionId(), way: "password", central: before.central || "" });
    }
    ["accesskey", "user", "local"].forEach(function (name) { params.delete(name); });
    var query = params.toString();
    if (query !== location.search.slice(1)) history.replaceState(history.state, "", location.pathname + (query ? "?" + query : ""));
  }

  // What to do once the session has ended, for the way this visitor came in.
  function wayBack(into) {
    var arrival = recall("arrival");
    into.textContent = "";
    var add = function (tag, text, className) {
      var node = document.createElement(tag);
      node.textContent = text;
      if (className) node.className = className;
      into.appendChild(node);
      return node;
    };
    add("strong", say("SessionEndedNotice"));
    if (arrival.way === "password") {
      add("span", say("SignInAgainHint"));
      add("button", say("ReloadPage"), "btn").addEventListener("click", function () { location.reload(); });
    } else {
      add("span", say("TakeFreshLink"));
      if (arrival.central) add("a", say("CentralServer"), "btn").href = arrival.central + "/";
    }
  }

  // What a reply says about the session: "ended" when the engine answered with its logout page (or
  // refused the password), "error" for a failure of the engine, "" for a reply to use.
  function problemOf(reply) {
    if (reply.status === 401) return "ended";
    if (reply.status >= 400) return "error";
    var type = reply.headers.get("Content-Type") || "";
    if (type.indexOf("text/html") === 0 && reply.headers.get("Content-Length") !== "0") return "ended";
    return "";
  }

  // The same for a page, which comes as HTML in either case.
  function pageProblem(reply) {
    return reply.status === 401 ? "ended" : reply.ok ? "" : "error";
  }

  function getFresh(url) {
    return fetch(url + (url.indexOf("?") < 0 ? "?" : "&") + "t=" + Date.now(), { cache: "no-store", credentials: "same-origin" });
  }

  // Pages and the status go out in UTF-8.
  function textOf(reply) {
    return reply.text();
  }

  // An object URL no longer shown is let go a little later: whoever still reads it (a download,
  // "Save image") finishes first.
  function release(url) {
    if (url) setTimeout(function () { URL.revokeObjectURL(url); }, 30000);
  }

  function sameBytes(a, b) {
    if (!a || !b || a.byteLength !== b.byteLength) return false;
    var x = new Uint8Array(a), y = new Uint8Array(b);
    for (var i = 0; i < x.length; i++) if (x[i] !== y[i]) return false;
    return true;
  }

  // The blank pictures stand in for a missing one; a refresh that gets one has no picture to show.
  var blanks = {};
  function isBlank(bytes, marker) {
    if (!blanks[marker]) {
      blanks[marker] = fetch("blank_" + marker + ".jpg", { credentials: "same-origin" })
        .then(function (r) { return r.ok && !problemOf(r) ? r.arrayBuffer() : null; })
        .catch(function () { blanks[marker] = null; return null; });
    }
    return blanks[marker].then(function (blank) { return sameBytes(bytes, blank); });
  }

  // The same for a picture the page itself loaded: drawn pixel by pixel like the blank.
  function showsBlank(img, marker) {
    var pixels = function (image) {
      var canvas = document.createElement("canvas");
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      var context = canvas.getContext("2d");
      context.drawImage(image, 0, 0);
      return context.getImageData(0, 0, canvas.width, canvas.height).data;
    };
    var loaded = function (image) {
      return image.complete ? Promise.resolve(image.naturalWidth > 0) : new Promise(function (resolve) {
        image.addEventListener("load", function () { resolve(true); }, { once: true });
        image.addEventListener("error", function () { resolve(false); }, { once: true });
      });
    };
    var blank = new Image();
    blank.src = "blank_" + marker + ".jpg";
    return Promise.all([loaded(img), loaded(blank)]).then(function (both) {
      if (!both[0] || !both[1] || img.naturalWidth !== blank.naturalWidth || img.naturalHeight !== blank.naturalHeight) return false;
      var a = pixels(img), b = pixels(blank);
      for (var i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
      return true;
    }).catch(function () { return false; });
  }

  // Activity of the visitor: a page left alone stops refreshing, so a forgotten tab lets its
  // session time out; the first activity after that refreshes at once.
  var lastActive = Date.now();
  var wakers = [];
  function idle() { return Date.now() - lastActive > setting("svv_idleMs"); }
  function onWake(callback) { wakers.push(callback); }
  ["keydown", "pointerdown", "pointermove", "wheel", "touchstart", "scroll"].forEach(function (name) {
    document.addEventListener(name, function () {
      var wasIdle = idle();
      lastActive = Date.now();
      if (wasIdle) wakers.forEach(function (wake) { wake(); });
    }, { passive: true, capture: true });
  });

  // A live picture, asked for with its validator: the browser's copy when it has not changed.
  function getLive(url) {
    return fetch(url, { cache: "no-cache", credentials: "same-origin" });
  }

  // When a live picture was written, on this browser's clock: its age by the engine's clock (the
  // reply's Date less its Last-Modified) before now. Null when the reply does not tell.
  function writtenOf(reply) {
    var sent = Date.parse(reply.headers.get("Date") || ""), written = Date.parse(reply.headers.get("Last-Modified") || "");
    return isNaN(sent) || isNaN(written) ? null : new Date(Date.now() - Math.max(0, sent - written));
  }

  function isFresh(written) { return !!written && Date.now() - written < setting("svv_freshMs"); }

  function agoText(date) {
    var seconds = Math.max(0, Math.round((Date.now() - date) / 1000));
    return seconds < 60 ? say("SecondsAgo", seconds) : seconds < 3600 ? say("MinutesAgo", Math.floor(seconds / 60)) : say("TimeAt", dateText(date, "moment"));
  }

  // What a live picture that is no longer fresh says of itself.
  function staleText(written) { return say("StalePicture", agoText(written)); }

  function stampDate(stamp) {
    var m = /^(\d{4})(\d{2})(\d{2})_(\d{2})(\d{2})(\d{2})$/.exec(stamp || "");
    return m ? new Date(+m[1], m[2] - 1, +m[3], +m[4], +m[5], +m[6]) : null;
  }

  function stampOf(date) {
    return date.getFullYear() + two(date.getMonth() + 1) + two(date.getDate()) + "_" + two(date.getHours()) +
      two(date.getMinutes()) + two(date.getSeconds());
  }

  // The main element of a site page, in the text of a reply; the logout page in its place means the
  // session has ended.
  function sitePageIn(text) {
    var found = new DOMParser().parseFromString(text, "text/html").getElementById("main");
    if (!found || found.getAttribute("data-page") !== "site") throw "ended";
    return found;
  }

  // The engine's search text for a moment: "hh:mm dd/mm/yyyy".
  function searchText(date) {
    return two(date.getHours()) + ":" + two(date.getMinutes()) + " " + two(date.getDate()) + "/" +
      two(date.getMonth() + 1) + "/" + date.getFullYear();
  }

  // ---------------------------------------------------------------------------- the site page

  function SitePage(main) {
    var page = this;
    this.main = main;
    this.site = main.getAttribute("data-site");
    this.thumbs = main.getAttribute("data-mode") === "modesnaps";
    this.marker = this.thumbs ? "thu" : "now";
    this.current = main.getAttribute("data-current");
    // Automatic refresh: the switch's state; svf_setup starts it once the page has loaded.
    this.auto = $("options").getAttribute("data-toggle") === "disablescripts";
    this.problem = ""; // "lost", "ended", "error", "idle", "missing" or ""
    this.written = null; // when the live picture shown was written; null until the engine told
    this.queue = [];
    this.stepping = false;
    this.shownUrl = ""; // the object URL of the picture shown, once a step or refresh brought one
    this.img = $("snap");
    this.picture = $("picture");

    this.glance = $("glance") ? new Glance(this) : null;
    remember("view", { session: sessionId(), thumbs: this.thumbs });
    var restored = history.state && history.state.current === this.current &&
      performance.getEntriesByType && (performance.getEntriesByType("navigation")[0] || {}).type === "reload";
    if (restored) $("status").textContent = history.state.status;
    this.settle($("status").textContent);

    this.stepLinks();
    this.pictureSteps();
    this.keys();
    this.pickers();
    this.actions();
    ["hint", "fullscreen"].forEach(function (id) { $(id).hidden = false; });
    [].forEach.call(document.querySelectorAll(".edge"), function (edge) { edge.hidden = false; });
    if (this.live()) {
      showsBlank(this.img, this.marker).then(function (blank) {
        if (blank && page.current === page.marker && !page.stepping) page.setProblem("missing");
      });
    }
    onWake(function () { page.refreshSoon(0); });
    document.addEventListener("visibilitychange", function () { page.refreshSoon(0); });
    // The page kept in the browser's memory claims nothing: shown again, it asks first.
    window.addEventListener("pagehide", function () { page.written = null; page.showState(); });
    // Back to this page from the browser's memory: its picture is its own, but a live one may have aged.
    window.addEventListener("pageshow", function (e) { if (e.persisted) page.resync(); });
    // Back and Forward go to the picture each history entry names.
    window.addEventListener("popstate", function (e) {
      var at = (e.state && e.state.current) || new URLSearchParams(location.search).get("at") || page.marker;
      if (at !== page.current || page.queue.length || page.stepping) page.goTo(at, "restore");
    });
    // The picture's age grows while nothing else happens.
    setInterval(function () { page.showState(); }, 1000);
    if (this.live()) this.refresh();
  }

  SitePage.prototype.live = function () { return this.current === this.marker; };

  SitePage.prototype.link = function (command, extra) {
    return "site.html?index=" + encodeURIComponent(this.site) + (command ? "&command=" + command : "") + (extra || "");
  };

  // The address of a position: the live picture, or the moment it names. Reload, a copied link and
  // the history come back to it, whatever other tabs of the session did meanwhile.
  SitePage.prototype.placeLink = function (position) {
    return position === this.marker ? this.link("") : this.link("", "&at=" + encodeURIComponent(position));
  };

  // What the engine is told of this tab's place with a step: the position it starts from.
  SitePage.prototype.atQuery = function (position) {
    return "&at=" + encodeURIComponent(position);
  };

  // Everything that follows from the position and status, after a load or a step.
  // `entry`: "push" a history entry for a new position, "replace" the current one (a load, Back or Forward).
  SitePage.prototype.settle = function (status, entry) {
    var when = stampDate(this.current);
    this.settled = (this.settled || 0) + 1; // positions shown: a step is over when it grows
    this.main.setAttribute("data-current", this.current);
    $("status").textContent = status;
    this.showStamp(this.current);
    var download = $("download");
    download.href = "snapshot_" + encodeURIComponent(this.site) + "_" + this.current + ".jpg";
    download.setAttribute("download", "");
    var search = $("search").elements.datetime;
    search.defaultValue = when ? searchText(when) : "";
    $("search").reset();
    $("search").elements.at.value = this.current;
    // The other sites at the same minute, while a stored picture is shown.
    var query = when ? "&command=search&datetime=" + encodeURIComponent(searchText(when)) : "";
    [].forEach.call(document.querySelectorAll(".sites a"), function (tab, i) {
      tab.href = "site.html?index=" + (i + 1) + query;
    });
    var state = { current: this.current, status: status };
    if (entry === "push" && !(history.state && history.state.current === this.current)) history.pushState(state, "", this.placeLink(this.current));
    else history.replaceState(state, "", this.placeLink(this.current));
    // Every link of the page starts from this tab's picture, also opened in a new tab; so do the
    // mode and the refresh switch.
    var at = this.atQuery(this.current);
    [].forEach.call(document.querySelectorAll(".steps a[href*='command='], #go-mode, .switch"), function (link) {
      link.href = link.getAttribute("href").replace(/&at=[^&]*/, "") + at;
    });
    if (this.glance) this.glance.show(this.current);
    this.showEnds();
    this.showState();
  };

  // No step goes past the ends: the live picture is the newest there is, and a step back that
  // brought the same stored picture again found the oldest.
  SitePage.prototype.deadEnd = function (command) {
    return (command === "nextsnap" && this.live()) || (command === "prevsnap" && this.oldest === this.current);
  };

  SitePage.prototype.showEnds = function () {
    var page = this;
    [["go-prev", "prevsnap", say("OldestPicture")], ["go-next", "nextsnap", say("NewestPicture")]].forEach(function (end) {
      var button = $(end[0]), label = button.querySelector(".step-label");
      if (!button.hasAttribute("data-label")) button.setAttribute("data-label", label.textContent);
      var dead = page.deadEnd(end[1]);
      label.textContent = dead ? end[2] : button.getAttribute("data-label");
      if (dead) button.setAttribute("aria-disabled", "true");
      else button.removeAttribute("aria-disabled");
    });
  };

  // The time of a position, under the site's name and in the picture's text.
  SitePage.prototype.showStamp = function (position) {
    var when = stampDate(position);
    $("stamp").textContent = when ? dateText(when, "moment") : "";
    // The installation's own wall-clock time: no time zone is known.
    $("stamp").setAttribute("datetime", when ? position.replace(/^(\d{4})(\d\d)(\d\d)_(\d\d)(\d\d)(\d\d)$/, "$1-$2-$3T$4:$5:$6") : "");
    this.img.alt = $("site-title").textContent + (when ? ", " + $("stamp").textContent : "");
  };

  // The line under the site's name: "Live" only while the picture is refreshed and nothing is wrong.
  SitePage.prototype.showState = function () {
    var live = this.live();
    var claim = live && this.auto && !this.problem && isFresh(this.written);
    var note = "";
    if (this.problem === "lost") note = say("LostRetrying");
    else if (this.problem === "idle") note = say("RefreshPaused", Math.round(setting("svv_idleMs") / 60000));
    else if (this.problem === "missing") note = say("PictureMissing");
    else if (this.problem === "error") note = say("NoAnswer");
    else if (this.problem === "ended") note = say("SessionClosed");
    else if (live && this.written && !isFresh(this.written)) note = staleText(this.written);
    else if (live && this.written) note = say(this.auto ? "UpdatedAt" : "RefreshOffPictureOf", dateText(this.written, "time"));
    $("live").hidden = !claim;
    $("refresh").hidden = claim;
    this.picture.classList.toggle("stale", ["lost", "ended", "error", "idle"].indexOf(this.problem) >= 0);
    $("note").textContent = note;
    $("status-line").classList.toggle("refreshing", claim);
    var notice = $("notice");
    if (this.problem === "ended") {
      wayBack(notice);
    } else if (this.problem === "lost" || this.problem === "error") {
      notice.textContent = "";
      var strong = document.createElement("strong");
      strong.textContent = say(this.problem === "lost" ? "LostNotice" : "NoAnswerNotice");
      notice.appendChild(strong);
      notice.appendChild(document.createTextNode(" " + say(live && this.auto ? "TryingAgain" : "MayBeOutOfDate")));
    }
    notice.hidden = !(this.problem === "ended" || this.problem === "lost" || this.problem === "error");
  };

  SitePage.prototype.setProblem = function (problem) {
    this.problem = problem;
    this.picture.classList.remove("busy");
    this.showState();
  };

  // ---- steps
  // A step asks the engine for the new picture and shows it the moment it is in; the reply's head
  // names the new position and its status, so nothing else is asked for. Every step says where it
  // starts from ("at"), the picture this tab shows: tabs of one session step independently. Stepping
  // on in one direction through snapshots taken at a steady interval, the picture the next step will
  // most likely bring is fetched ahead; that step then asks for the head alone, and shows the picture
  // at once if the head names it.

  SitePage.prototype.step = function (command, datetime) {
    if (this.problem === "ended") return; // nothing to ask for any more
    if (this.deadEnd(command)) return; // the button says why
    this.queue.push({ command: command, datetime: datetime });
    if (!this.stepping) this.run();
  };

  // To the picture at `position` (a time stamp or the live marker); "restore" when Back or Forward
  // brought its history entry back.
  SitePage.prototype.goTo = function (position, how) {
    if (this.problem === "ended") return;
    this.queue.push({ command: "", at: position, restore: how === "restore" });
    if (!this.stepping) this.run();
  };

  // The first picture after `from` (a time stamp, one second before a day or an hour), in one step.
  SitePage.prototype.firstAfter = function (from) {
    if (this.problem === "ended") return;
    this.queue.push({ command: "nextsnap", from: from });
    if (!this.stepping) this.run();
  };

  // The query of a step from the position `from`.
  SitePage.prototype.stepQuery = function (next, from) {
    var query = "?index=" + encodeURIComponent(this.site);
    if (next.at !== undefined) return query + this.atQuery(next.at);
    if (!next.command) return query; // the live picture
    return query + "&command=" + next.command + this.atQuery(next.from || from) +
      (next.datetime !== undefined ? "&datetime=" + encodeURIComponent(next.datetime) : "");
  };

  SitePage.prototype.run = function () {
    var page = this, next = this.queue.shift(), from = this.current;
    var ahead = this.ahead && this.ahead.url && this.ahead.command === next.command && !next.from ? this.ahead : null;
    this.dropAhead(ahead);
    this.stepping = true;
    this.picture.classList.add("busy");
    clearTimeout(this.timer);
    (ahead ? this.stepByHead(next, from, ahead) : this.stepByPicture(next, from)).then(function (status) {
      page.stepping = false;
      if (status === null) return page.run(); // clicked again meanwhile: on from this step at once
      page.oldest = next.command === "prevsnap" && !next.from && page.current === from && !page.live() ? from : page.oldest;
      page.settle(status, next.restore ? "replace" : "push");
      page.lookAhead(from, next.command);
      page.refreshSoon(setting("svv_refreshMs"));
      if (page.queue.length) page.run();
    }).catch(function (problem) {
      page.queue = [];
      page.stepping = false;
      page.setProblem(typeof problem === "string" ? problem : "lost");
    });
  };

  // The position and status a step's reply names in its head; none when it names no position (a
  // stray file name the engine does not put into a header).
  function stepHead(reply) {
    var position = reply.headers.get("X-Snapshot-Position");
    if (!position) return null;
    return { current: position, status: decodedStatus(reply.headers.get("X-Snapshot-Status") || "") };
  }

  // The status comes percent-encoded in the language's code page, the page's own character set.
  function decodedStatus(encoded) {
    var bytes = [];
    for (var i = 0; i < encoded.length; i++) {
      if (encoded[i] === "%" && /^[0-9A-Fa-f]{2}$/.test(encoded.substr(i + 1, 2))) {
        bytes.push(parseInt(encoded.substr(i + 1, 2), 16));
        i += 2;
      } else {
        bytes.push(encoded.charCodeAt(i) & 255);
      }
    }
    try { return new TextDecoder(document.characterSet).decode(new Uint8Array(bytes)); } catch (e) { return String.fromCharCode.apply(null, bytes); }
  }

  // The picture first, in one request that also takes the step and names the new position. Resolves
  // to the status, or to null when a further step is waiting, which starts from this one unseen.
  SitePage.prototype.stepByPicture = function (next, from) {
    var page = this;
    return getFresh("snap.jpg" + this.stepQuery(next, from)).then(function (reply) {
      var problem = problemOf(reply);
      if (problem) throw problem;
      var head = stepHead(reply);
      if (page.queue.length && head) {
        if (reply.body) reply.body.cancel();
        page.current = head.current;
        return null;
      }
      page.written = writtenOf(reply);
      return reply.blob().then(function (picture) {
        // An empty reply: the picture's file is missing. The time changes with the picture.
        page.showPicture(picture.size ? URL.createObjectURL(picture) : "");
        if (head) page.showStamp(head.current);
        page.inView();
        return head || page.details();
      }).then(function (details) {
        page.current = details.current;
        return details.status;
      });
    });
  };

  // The step's head alone; the picture fetched ahead is shown when it is the one named, else the
  // position's own picture is asked for.
  SitePage.prototype.stepByHead = function (next, from, ahead) {
    var page = this;
    var url = "snap.jpg" + this.stepQuery(next, from);
    return fetch(url + "&t=" + Date.now(), { method: "HEAD", cache: "no-store", credentials: "same-origin" }).then(function (reply) {
      var problem = problemOf(reply);
      if (problem) throw problem;
      var head = stepHead(reply);
      if (!head) throw "error";
      page.current = head.current;
      if (page.current === ahead.current) {
        page.showPicture(ahead.url);
      } else {
        release(ahead.url);
        page.showPicture(page.pictureName(page.current), "file");
      }
      page.showStamp(page.current);
      page.inView();
      return head.status;
    });
  };

  SitePage.prototype.pictureName = function (position) {
    return "snapshot_" + encodeURIComponent(this.site) + "_" + position + ".jpg";
  };

  // Shows a picture: an object URL this page owns, a file of the engine ("file"), or none ("": missing).
  SitePage.prototype.showPicture = function (url, kind) {
    var owned = url && kind !== "file";
    this.img.src = url || "blank_" + this.marker + ".jpg";
    release(this.shownUrl);
    this.shownUrl = owned ? url : "";
    this.problem = url ? "" : "missing";
    this.picture.classList.remove("busy");
  };

  // After a step from `from` by `command`: the next snapshot in that direction, at the same interval,
  // is fetched by its name (which moves nothing in the session) and kept for the next step.
  SitePage.prototype.lookAhead = function (from, command) {
    var page = this, before = stampDate(from), after = stampDate(this.current);
    if (!before || !after || (command !== "prevsnap" && command !== "nextsnap")) return;
    var gap = after - before;
    if ((command === "prevsnap") !== (gap < 0)) return;
    var ahead = { command: command, current: stampOf(new Date(after.getTime() + gap)), url: "" };
    ahead.controller = window.AbortController ? new AbortController() : null;
    this.ahead = ahead;
    fetch(this.pictureName(ahead.current), { credentials: "same-origin", signal: ahead.controller && ahead.controller.signal })
      .then(function (reply) { return problemOf(reply) || !reply.ok ? null : reply.arrayBuffer(); })
      .then(function (bytes) {
        return bytes && isBlank(bytes, page.marker).then(function (blank) {
          if (blank || page.ahead !== ahead) return;
          ahead.url = URL.createObjectURL(new Blob([bytes], { type: "image/jpeg" }));
          // Decoded now, so showing it later takes no time.
          ahead.image = new Image();
          ahead.image.src = ahead.url;
          if (ahead.image.decode) ahead.image.decode().catch(function () { /* decoded when shown */ });
        });
      })
      .catch(function () { /* only a guess */ });
  };

  // Lets go of the picture fetched ahead, unless it is `keep`.
  SitePage.prototype.dropAhead = function (keep) {
    var ahead = this.ahead;
    this.ahead = null;
    if (!ahead || ahead === keep) return;
    if (ahead.controller) ahead.controller.abort();
    release(ahead.url);
  };

  // The status and the position of the session, without moving it, for a step whose reply named no
  // position: the status first, then the page itself, asked for with a search that cannot succeed,
  // which moves nothing.
  SitePage.prototype.details = function () {
    var status;
    var page = this;
    return getFresh("request.html").then(function (reply) {
      // The status goes out as plain text; the logout page, sent in its place once the session
      // has ended, as HTML.
      var problem = pageProblem(reply) || ((reply.headers.get("Content-Type") || "").indexOf("text/plain") !== 0 ? "ended" : "");
      if (problem) throw problem;
      return textOf(reply);
    }).then(function (text) {
      status = text;
      return getFresh(page.link("search", "&datetime="));
    }).then(function (reply) {
      var problem = pageProblem(reply);
      if (problem) throw problem;
      return textOf(reply);
    }).then(function (text) {
      return { status: status, current: sitePageIn(text).getAttribute("data-current") };
    });
  };

  // Back on this page from the browser's memory: the picture shown is this page's own place, but a
  // live one may have aged meanwhile, and is asked for again before it is called live.
  SitePage.prototype.resync = function () {
    if (this.stepping) return;
    this.showState();
    if (this.live()) this.refresh();
  };

  SitePage.prototype.inView = function () {
    var box = this.picture.getBoundingClientRect();
    if (box.top < 0 || box.bottom > window.innerHeight) this.picture.scrollIntoView({ block: box.height > window.innerHeight ? "start" : "nearest" });
  };

  // ---- automatic refresh of the live picture

  SitePage.prototype.startRefreshing = function () {
    this.refreshSoon(setting("svv_refreshMs"));
  };

  SitePage.prototype.refreshSoon = function (ms) {
    var page = this;
    clearTimeout(this.timer);
    if (!this.auto || !this.live() || this.problem === "ended" || this.stepping) return;
    this.timer = setTimeout(function () { page.refresh(); }, ms);
  };

  SitePage.prototype.refresh = function () {
    var page = this;
    if (document.hidden) return; // back when the page is shown again
    if (idle()) return this.setProblem("idle");
    var shown = this.current, written = null;
    // The live thumbnail by its own route: the session's mode, which another tab may have switched
    // to full-size pictures, would otherwise answer with the full-size mode's blank.
    var name = "snapshot_" + encodeURIComponent(this.site) + "_" + this.marker + ".jpg";
    getLive(this.thumbs ? "thumbs/" + name : name).then(function (reply) {
      if (reply.status === 404 && page.thumbs) { // no live thumbnail yet
        if (reply.body) reply.body.cancel();
        return null;
      }
      var problem = problemOf(reply);
      if (problem) throw problem;
      written = writtenOf(reply);
      return reply.arrayBuffer();
    }).then(function (bytes) {
      return (bytes ? isBlank(bytes, page.marker) : Promise.resolve(true)).then(function (blank) {
        if (page.stepping || page.current !== shown) return; // a step came first
        page.written = blank ? null : written;
        if (blank) {
          page.showPicture("");
          page.lastBytes = null;
        } else if (!sameBytes(bytes, page.lastBytes)) {
          page.showPicture(URL.createObjectURL(new Blob([bytes], { type: "image/jpeg" })));
          page.lastBytes = bytes;
        } else {
          page.problem = "";
        }
        page.showState();
        page.refreshSoon(setting("svv_refreshMs"));
      });
    }).catch(function (problem) {
      page.setProblem(typeof problem === "string" ? problem : "lost");
      // A lost connection is tried again, less often; an ended session is not.
      page.refreshSoon(Math.min(30000, setting("svv_refreshMs") * 4));
    });
  };

  // ---- the ways to step

  SitePage.prototype.stepLinks = function () {
    var page = this;
    var commands = { "go-prev": "prevsnap", "go-next": "nextsnap", "go-prevday": "prevday", "go-nextday": "nextday", "go-now": "", "refresh": "" };
    Object.keys(commands).forEach(function (id) {
      $(id).addEventListener("click", function (e) {
        // A new tab, say; or the session has ended, and the engine's own page says what to do.
        if (e.ctrlKey || e.metaKey || e.shiftKey || e.altKey || e.button || page.problem === "ended") return;
        e.preventDefault();
        page.step(commands[id]);
      });
    });
    // The mode and the refresh switch load the page again, in place of this one in the history.
    [].forEach.call(document.querySelectorAll("#go-mode, .switch"), function (link) {
      link.addEventListener("click", function (e) {
        if (e.ctrlKey || e.metaKey || e.shiftKey || e.altKey || e.button) return;
        e.preventDefault();
        location.replace(link.href);
      });
      if (link.classList.contains("switch")) {
        link.addEventListener("keydown", function (e) { if (e.key === " ") { e.preventDefault(); link.click(); } });
      }
    });
  };

  // The picture's halves step back and forth; so does a swipe across it.
  SitePage.prototype.pictureSteps = function () {
    var page = this, picture = this.picture, start = null, swiped = false;
    var half = function (x) { var box = picture.getBoundingClientRect(); return x < box.left + box.width / 2 ? "back" : "forward"; };
    picture.addEventListener("pointermove", function (e) {
      if (e.pointerType !== "mouse") return;
      picture.classList.toggle("point-back", half(e.clientX) === "back");
      picture.classList.toggle("point-forward", half(e.clientX) === "forward");
    });
    picture.addEventListener("pointerleave", function () { picture.classList.remove("point-back", "point-forward"); });
    picture.addEventListener("pointerdown", function (e) {
      start = e.isPrimary ? { x: e.clientX, y: e.clientY } : null;
      swiped = false;
    });
    picture.addEventListener("pointerup", function (e) {
      if (!start) return;
      var dx = e.clientX - start.x, dy = e.clientY - start.y;
      start = null;
      if (Math.abs(dx) > 40 && Math.abs(dx) > 1.5 * Math.abs(dy)) {
        swiped = true;
        page.step(dx < 0 ? "nextsnap" : "prevsnap");
      }
    });
    picture.addEventListener("pointercancel", function () { start = null; });
    picture.addEventListener("click", function (e) {
      if (swiped || e.button || e.target.closest(".notice")) return;
      page.step(half(e.clientX) === "back" ? "prevsnap" : "nextsnap");
    });
  };

  // Shortcuts follow the page's own controls, so a key goes exactly where its button goes.
  SitePage.prototype.keys = function () {
    var shortcuts = [
      ["go-prev", "ArrowLeft"], ["go-next", "ArrowRight"], ["go-prevday", "Shift+ArrowLeft PageUp"],
      ["go-nextday", "Shift+ArrowRight PageDown"], ["go-now", "Home L"], ["go-mode", "T"], ["go-video", "V"], ["go-index", "I"]
    ];
    var byKey = {};
    shortcuts.forEach(function (entry) {
      var control = $(entry[0]);
      control.setAttribute("aria-keyshortcuts", entry[1]);
      entry[1].split(" ").forEach(function (key) { byKey[key.toLowerCase()] = control; });
    });
    var search = $("datetime"), picker = $("pick-time");
    search.setAttribute("aria-keyshortcuts", "/ S");
    picker.setAttribute("aria-keyshortcuts", "/ S");
    document.addEventListener("keydown", function (e) {
      var tag = e.target.tagName;
      if (e.ctrlKey || e.altKey || e.metaKey || tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT") return;
      if (e.key === "Escape" && $("picture").classList.contains("covering")) { $("picture").classList.remove("covering"); return; }
      if (e.key === "/" || e.key === "s") {
        e.preventDefault();
        (picker.offsetParent ? picker : search).focus();
        return;
      }
      var control = byKey[((e.shiftKey && e.key.length > 1 ? "Shift+" : "") + e.key).toLowerCase()];
      if (control) {
        e.preventDefault();
        control.click();
      }
    });
    document.body.classList.add("keys");
  };

  // The engine reads one "datetime" text ("hh:mm" or "hh:mm dd/mm/yyyy"); the browser's own pickers
  // fill it, each shown in the format the browser uses. A time alone searches the day shown.
  SitePage.prototype.pickers = function () {
    var page = this, form = $("search"), text = form.elements.datetime, time = $("pick-time"), date = $("pick-date");
    var fromText = function () {
      var m = /^(\d{1,2}):(\d{2})(?: (\d{1,2})\/(\d{1,2})\/(\d{4}))?$/.exec(text.value.trim());
      time.value = m ? two(+m[1]) + ":" + m[2] : "";
      date.value = m && m[3] ? m[5] + "-" + two(+m[4]) + "-" + two(+m[3]) : "";
    };
    var toText = function () {
      var d = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date.value);
      text.value = time.value ? time.value + (d ? " " + d[3] + "/" + d[2] + "/" + d[1] : "") : "";
    };
    fromText();
    time.addEventListener("input", toText);
    date.addEventListener("input", toText);
    form.addEventListener("reset", function () { setTimeout(fromText, 0); });
    form.addEventListener("submit", function (e) {
      if (!$("pickers").hidden) toText();
      if (page.problem === "ended" && text.value.trim()) return; // the engine's own page says what to do
      e.preventDefault();
      if (!text.value.trim()) return ($("pickers").hidden ? text : time).focus();
      page.step("search", text.value.trim());
    });
    // Enter in either picker searches, also with the time alone.
    [time, date].forEach(function (input) {
      input.addEventListener("keydown", function (e) {
        if (e.key === "Enter") { e.preventDefault(); form.requestSubmit ? form.requestSubmit() : form.dispatchEvent(new Event("submit")); }
      });
    });
    text.parentNode.hidden = true;
    $("pickers").hidden = false;
    $("datetime-hint").textContent = say("PickerHint");
  };

  SitePage.prototype.actions = function () {
    var page = this, picture = this.picture;
    // A live picture is saved as shown, under the time it came in.
    $("download").addEventListener("click", function () {
      var link = $("download");
      if (!page.live() || !page.shownUrl) return;
      var at = page.written || new Date();
      link.href = page.shownUrl;
      link.download = "snapshot_" + page.site + "_" + at.getFullYear() + two(at.getMonth() + 1) + two(at.getDate()) + "_" +
        two(at.getHours()) + two(at.getMinutes()) + two(at.getSeconds()) + ".jpg";
    });
    $("fullscreen").addEventListener("click", function () {
      if (picture.requestFullscreen) picture.requestFullscreen().catch(function () { picture.classList.add("covering"); });
      else picture.classList.add("covering");
    });
  };

  // ---------------------------------------------------------------------------- days at a glance
  // Which days of the site hold pictures (a month's calendar), how the day shown spreads over its
  // hours (a strip), and the neighbouring pictures (their thumbnails where they exist). Each is a way
  // there in one step. The engine answers from its index of the pictures; the days are asked for
  // again only when the day shown changes.

  function Glance(page) {
    var glance = this;
    this.page = page;
    this.days = null; // the days holding pictures, as a set of "yyyymmdd"
    this.day = ""; // the day shown, "yyyymmdd"
    this.month = null; // the first of the month the calendar shows
    this.asked = 0;
    var weekdays = $("weekdays");
    for (var i = 0; i < 7; i++) {
      var cell = document.createElement("th");
      var monday = new Date(2024, 0, 1 + i); // a Monday, and the days after it
      cell.scope = "col";
      var weekday = weekdayName(monday) || monday.toLocaleDateString(locale, { weekday: "long" });
      // Its first letter shown, its whole name heard and given as a tooltip.
      var letter = document.createElement("span"), whole = document.createElement("span");
      letter.setAttribute("aria-hidden", "true");
      letter.textContent = Array.from(weekday)[0].toLocaleUpperCase(locale);
      whole.className = "sr-only";
      whole.textContent = weekday;
      cell.title = weekday;
      cell.appendChild(letter);
      cell.appendChild(whole);
      weekdays.appendChild(cell);
    }
    $("month-prev").addEventListener("click", function () { glance.turnMonth(-1); });
    $("month-next").addEventListener("click", function () { glance.turnMonth(1); });
    $("glance").hidden = false;
  }

  var dayDate = function (day) { return new Date(+day.slice(0, 4), +day.slice(4, 6) - 1, +day.slice(6, 8)); };
  var dayOf = function (date) { return date.getFullYear() + two(date.getMonth() + 1) + two(date.getDate()); };

  // The calendar, the hours and the neighbours of `position`.
  Glance.prototype.show = function (position) {
    var glance = this, asked = ++this.asked;
    var day = /^\d{8}_\d{6}$/.test(position) ? position.slice(0, 8) : "";
    // The live picture keeps the day it was shown on.
    var withDays = !this.days || (day || this.day) !== this.day;
    var url = "timeline.json?index=" + encodeURIComponent(this.page.site) + "&at=" + encodeURIComponent(position) + (withDays ? "&days=1" : "");
    getFresh(url).then(function (reply) {
      if (!reply.ok || (reply.headers.get("Content-Type") || "").indexOf("application/json") !== 0) throw "no timeline";
      return reply.json();
    }).then(function (timeline) {
      if (asked !== glance.asked) return; // a later step asked again
      if (timeline.days) glance.days = new Set(timeline.days);
      if (timeline.day !== glance.day || !glance.month) glance.month = dayDate(timeline.day);
      glance.month.setDate(1);
      glance.day = timeline.day;
      glance.position = position;
      glance.drawCalendar();
      glance.drawHours(timeline.hours);
      glance.drawNearby(timeline.around);
    }).catch(function () { /* the steps work without it */ });
  };

  Glance.prototype.turnMonth = function (months) {
    this.month = new Date(this.month.getFullYear(), this.month.getMonth() + months, 1);
    this.drawCalendar();
  };

  Glance.prototype.drawCalendar = function () {
    var glance = this, page = this.page, body = $("calendar").tBodies[0];
    $("month-name").textContent = dateText(this.month, "month");
    body.textContent = "";
    var first = this.month, lead = (first.getDay() + 6) % 7; // Monday first
    var date = new Date(first.getFullYear(), first.getMonth(), 1 - lead), row;
    for (var cellIndex = 0; cellIndex < 42; cellIndex++, date.setDate(date.getDate() + 1)) {
      if (cellIndex % 7 === 0) {
        if (date.getMonth() !== first.getMonth() && cellIndex > 0) break;
        row = body.insertRow();
      }
      var cell = row.insertCell(), day = dayOf(date);
      if (date.getMonth() !== first.getMonth()) continue;
      var label = dateText(date, "full");
      if (this.days && this.days.has(day)) {
        var button = document.createElement("button");
        button.type = "button";
        button.className = "day has";
        button.setAttribute("data-day", day);
        button.setAttribute("aria-label", label);
        button.textContent = date.getDate();
        button.addEventListener("click", function (d) { return function () { page.firstAfter(stampOf(new Date(dayDate(d) - 1000))); }; }(day));
        cell.appendChild(button);
        if (day === this.day) button.setAttribute("aria-current", "date");
      } else {
        var plain = document.createElement("span");
        plain.className = "day";
        plain.textContent = date.getDate();
        if (day === this.day) plain.setAttribute("aria-current", "date");
        cell.appendChild(plain);
      }
    }
  };

  Glance.prototype.drawHours = function (hours) {
    var page = this.page, strip = $("hours"), day = this.day, most = Math.max.apply(null, hours.concat([1]));
    var shownHour = /^\d{8}_\d{6}$/.test(this.position) ? +this.position.slice(9, 11) : -1;
    $("hours-day").textContent = dateText(dayDate(day), "day");
    strip.textContent = "";
    hours.forEach(function (count, hour) {
      var bar = document.createElement(count ? "button" : "span");
      bar.className = "hour" + (count ? " has" : "");
      bar.style.setProperty("--fill", Math.max(count ? 0.12 : 0, count / most));
      if (count) {
        bar.type = "button";
        bar.setAttribute("aria-label", two(hour) + ":00, " + count);
        bar.title = two(hour) + ":00 (" + count + ")";
        bar.addEventListener("click", function () {
          page.firstAfter(stampOf(new Date(dayDate(day).getTime() + hour * 3600000 - 1000)));
        });
        if (hour === shownHour) bar.setAttribute("aria-current", "time");
      } else {
        bar.setAttribute("aria-hidden", "true");
      }
      strip.appendChild(bar);
    });
  };

  Glance.prototype.drawNearby = function (around) {
    var page = this.page, list = $("nearby");
    list.textContent = "";
    around.forEach(function (picture) {
      var item = document.createElement("li"), button = document.createElement("button"), when = stampDate(picture.at);
      var label = dateText(when, "moment");
      button.type = "button";
      button.className = "near";
      button.setAttribute("data-at", picture.at);
      button.title = label;
      if (picture.at === page.current) button.setAttribute("aria-current", "true");
      if (picture.thumb) {
        var img = document.createElement("img");
        img.alt = "";
        img.width = 80;
        img.height = 60;
        img.loading = "lazy";
        img.src = "thumbs/snapshot_" + encodeURIComponent(page.site) + "_" + picture.at + ".jpg";
        button.appendChild(img);
      }
      // Its name is the text shown, after its day for a listener.
      var day = document.createElement("span"), time = document.createElement("span");
      day.className = "sr-only";
      day.textContent = dateText(when, "day") + ", ";
      time.textContent = dateText(when, "minute");
      button.appendChild(day);
      button.appendChild(time);
      button.addEventListener("click", function () { page.goTo(picture.at); });
      item.appendChild(button);
      list.appendChild(item);
    });
    // The picture shown in the middle of the strip, its neighbours either side.
    var shown = list.querySelector("[aria-current=true]");
    if (shown) list.scrollLeft = shown.parentNode.offsetLeft - list.offsetLeft - (list.clientWidth - shown.offsetWidth) / 2;
  };

  // ---------------------------------------------------------------------------- the index

  function IndexPage(main) {
    var page = this;
    this.auto = main.getAttribute("data-toggle") === "disablescripts";
    this.tiles = [].map.call(document.querySelectorAll("img.tile"), function (img) {
      return { img: img, age: img.parentNode.querySelector(".age"), name: img.getAttribute("src").replace(/\?.*/, ""),
        fallback: img.getAttribute("data-fallback"), written: null, problem: "" };
    });
    this.ended = false;
    this.tiles.forEach(function (tile) {
      showsBlank(tile.img, /_thu\.jpg$/.test(tile.name) ? "thu" : "now").then(function (blank) {
        if (blank && !tile.bytes) tile.problem = "missing";
        page.showAge(tile);
      });
    });
    if (!this.auto) return;
    this.tiles.forEach(function (tile) { tile.age.hidden = false; });
    setInterval(function () { page.showAges(); }, 1000);
    this.showAges();
    onWake(function () { page.refresh(); });
    document.addEventListener("visibilitychange", function () { if (!document.hidden) page.refresh(); });
    // Kept in the browser's memory, the page claims nothing; shown again, it asks first.
    window.addEventListener("pagehide", function () {
      page.tiles.forEach(function (tile) { tile.written = null; });
      page.showAges();
    });
    window.addEventListener("pageshow", function (e) { if (e.persisted) page.refresh(); });
    this.refresh();
  }

  IndexPage.prototype.refresh = function () {
    var page = this;
    clearTimeout(this.timer);
    if (this.ended || document.hidden) return;
    if (idle()) return this.notice("idle");
    this.notice("");
    Promise.all(this.tiles.map(function (tile) { return page.refreshTile(tile); })).then(function () {
      if (!page.ended) page.timer = setTimeout(function () { page.refresh(); }, setting("svv_tileRefreshMs"));
    });
  };

  // A tile asks for its live thumbnail with its validator, so an unchanged picture costs a few bytes;
  // a site without a live thumbnail shows its full picture instead.
  IndexPage.prototype.refreshTile = function (tile) {
    var page = this;
    var written = null;
    return getLive(tile.name).then(function (reply) {
      if (reply.status === 404 && tile.fallback) {
        if (reply.body) reply.body.cancel();
        tile.name = tile.fallback;
        tile.fallback = null;
        throw "again";
      }
      var problem = problemOf(reply);
      if (problem) throw problem;
      written = writtenOf(reply);
      return reply.arrayBuffer();
    }).then(function (bytes) {
      return isBlank(bytes, /_thu\.jpg$/.test(tile.name) ? "thu" : "now").then(function (blank) {
        tile.problem = blank ? "missing" : "";
        tile.written = blank ? null : written;
        if (!sameBytes(bytes, tile.bytes)) {
          release(tile.url);
          tile.url = URL.createObjectURL(new Blob([bytes], { type: "image/jpeg" }));
          tile.img.src = tile.url;
          tile.bytes = bytes;
        }
      });
    }).catch(function (problem) {
      if (problem === "again") return page.refreshTile(tile);
      tile.problem = typeof problem === "string" ? problem : "lost";
      if (tile.problem === "ended") page.notice("ended");
    }).then(function () { page.showAge(tile); });
  };

  IndexPage.prototype.showAges = function () {
    this.tiles.forEach(this.showAge, this);
  };

  // Each picture's age: how long ago the camera wrote it, so a camera that stopped shows as such.
  // Until the engine has told, nothing is claimed.
  IndexPage.prototype.showAge = function (tile) {
    var paused = this.ended || idle();
    var live = !tile.problem && !paused && isFresh(tile.written);
    var text = "";
    if (tile.problem === "missing") text = say("PictureMissing");
    else if (tile.problem === "lost" || tile.problem === "error") text = say("ConnectionLost");
    else if (live) text = say("LiveAgo", agoText(tile.written));
    else if (tile.written && !isFresh(tile.written)) text = staleText(tile.written);
    else if (tile.written) text = say("PictureFrom", agoText(tile.written));
    tile.age.textContent = text;
    tile.age.className = "age" + (live ? " live" : " stale");
  };

  IndexPage.prototype.notice = function (kind) {
    var notice = $("notice");
    if (kind === "ended") {
      this.ended = true;
      wayBack(notice);
    } else if (kind === "idle") {
      notice.textContent = say("RefreshPausedNotice", Math.round(setting("svv_idleMs") / 60000));
    }
    notice.hidden = !kind;
    this.showAges();
  };

  // ---------------------------------------------------------------------------- the video page

  // The video comes straight from the camera's computer or through the engine's relay, either way
  // out of this page's sight; the site's live picture, written by the same camera, tells whether
  // the camera is sending.
  function VideoPage(main) {
    var video = $("video"), notice = $("notice"), waited = null, written = null;
    // The relay's address is this site's own: then it is the installation that did not send it. A
    // direct address may be no address at all (no public address known yet).
    var relayed = false;
    try { relayed = new URL(video.getAttribute("src"), location.href).origin === location.origin; } catch (e) { /* direct */ }
    if (relayed) $("notice-why").textContent = say("RelayUnreachableWhy");
    var cameraFresh = function () {
      $("note").textContent = written && !isFresh(written) ? staleText(written) : "";
      return isFresh(written);
    };
    var askCamera = function () {
      // The live picture by the name the engine serves it under in the session's display mode.
      var view = recall("view"), marker = view.session === sessionId() && view.thumbs ? "thu" : "now";
      getLive("snapshot_" + encodeURIComponent(main.getAttribute("data-site")) + "_" + marker + ".jpg").then(function (reply) {
        written = problemOf(reply) ? null : writtenOf(reply);
        if (reply.body) reply.body.cancel();
      }).catch(function () { written = null; });
    };
    setInterval(askCamera, setting("svv_tileRefreshMs"));
    askCamera();
    // Kept in the browser's memory, the page claims nothing; shown again, it asks first.
    window.addEventListener("pagehide", function () { written = null; $("live").hidden = true; });
    window.addEventListener("pageshow", function (e) { if (e.persisted) askCamera(); });
    var unreachable = function () {
      clearTimeout(waited);
      $("live").hidden = true;
      notice.hidden = false;
      $("screen").classList.add("unreachable");
    };
    var watch = function () {
      notice.hidden = true;
      $("screen").classList.remove("unreachable");
      waited = setTimeout(function () { if (!video.naturalWidth) unreachable(); }, setting("svv_videoWaitMs"));
    };
    video.addEventListener("error", unreachable);
    video.addEventListener("load", function () { clearTimeout(waited); });
    var poll = setInterval(function () {
      var fresh = cameraFresh();
      $("live").hidden = !(video.naturalWidth && fresh);
      if (video.naturalWidth) {
        clearTimeout(waited);
        notice.hidden = true;
        $("screen").classList.remove("unreachable");
      }
    }, 500);
    $("retry").addEventListener("click", function () {
      var source = video.getAttribute("src");
      video.removeAttribute("src");
      video.src = source;
      watch();
    });
    if (video.complete && !video.naturalWidth) unreachable();
    else watch();
  }

  // ---------------------------------------------------------------------------- start

  var main = $("main");
  var kind = main && main.getAttribute("data-page");
  if (!kind || !window.fetch || !window.URLSearchParams) return;
  document.documentElement.classList.add("js");
  noteArrival();
  var sitePage = kind === "site" ? new SitePage(main) : null;
  if (kind === "site") window.svv_site = sitePage;
  else if (kind === "index") window.svv_index = new IndexPage(main);
  else if (kind === "video") VideoPage(main);

  if (sitePage) window.svf_setup = function () { sitePage.startRefreshing(); };
})();
