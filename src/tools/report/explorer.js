// The explorer of velk-report: the configuration (or in one dimension the
// ranks) with the cut of the chosen roll call, every legislator coloured by
// his vote and the misclassified ones ringed; the chosen legislator's
// errors; the two sortable tables; the selection kept in the address.
//
// The page's data (the element velk-data) and its votes (velk-votes) are
// written by velk-report. Which votes are misclassified comes with the
// votes: the page never classifies a vote itself, so it shows what the run
// counted. Any error is kept on the root element (data-errors) by the
// handler in the page's head; data-ready="1" says the page is set up.
(function () {
  "use strict";

  var root = document.documentElement;
  var picture = document.getElementById("picture");
  var SVG = picture.namespaceURI;  // the page's own svg element gives it
  var NOT_MEMBER = 0, YEA = 1, NAY = 2, NOT_VOTING = 3, YEA_WRONG = 4, NAY_WRONG = 5;
  var VOTE_NAMES = ["not a member", "yea", "nay", "not voting", "yea", "nay"];

  var data = JSON.parse(document.getElementById("velk-data").textContent);
  var L = data.legislators, R = data.rollCalls, G = data.groups;
  var n = L.count, m = R.count, D = data.dims, flat = D === 1;
  var votes = null;  // Uint8Array, roll call j's vote of legislator i at j * n + i

  var state = { rc: -1, leg: -1, hidden: new Set(), plot: data.plot.slice() };

  function $(id) { return document.getElementById(id); }

  function element(tag, attributes, text) {
    var e = document.createElement(tag);
    if (attributes) for (var k in attributes) e.setAttribute(k, attributes[k]);
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function svgElement(tag, attributes) {
    var e = document.createElementNS(SVG, tag);
    if (attributes) for (var k in attributes) e.setAttribute(k, attributes[k]);
    return e;
  }

  function fixed(v, decimals) { return v === null || v === undefined ? "NA" : v.toFixed(decimals); }
  function percent(v) { return v === null || v === undefined ? "NA" : (100 * v).toFixed(1) + "%"; }

  function groupName(g) {
    if (g === G.other) return "other (" + G.otherGroups + " groups)";
    return G.names[g] === "" ? "unknown" : G.names[g];
  }

  function coordinate(i, k) { return L.coords[i * D + k]; }
  function vote(j, i) { return votes ? votes[j * n + i] : NOT_MEMBER; }
  function wrong(v) { return v === YEA_WRONG || v === NAY_WRONG; }

  // ------------------------------------------------------------ names

  var labelCount = new Map();
  R.label.forEach(function (label) { labelCount.set(label, (labelCount.get(label) || 0) + 1); });

  // The roll call's name in the address: its label, or its position when
  // another roll call has the same label.
  function rollCallKey(j) {
    return labelCount.get(R.label[j]) === 1 ? R.label[j] : "position:" + R.position[j];
  }

  function rollCallTitle(j) { return "Roll call " + R.label[j]; }

  function rollCallText(j) {
    var parts = [R.label[j], "position " + R.position[j]];
    R.labels.forEach(function (values) { if (values[j] !== "") parts.push(values[j]); });
    return parts.join(" ");
  }

  function memberText(i) {
    var parts = [L.name[i], L.field[i]];
    for (var c in L.members) parts.push(L.members[c][i]);
    return parts.join(" ");
  }

  var legislatorKeys = null, rollCallKeys = null;
  function searchKeys() {
    if (!legislatorKeys) {
      legislatorKeys = [];
      for (var i = 0; i < n; i++) legislatorKeys.push(memberText(i).toLowerCase());
      rollCallKeys = [];
      for (var j = 0; j < m; j++) rollCallKeys.push(rollCallText(j).toLowerCase());
    }
  }

  function findRollCall(text) {
    var t = text.trim();
    var p = /^position:\s*(\d+)$/i.exec(t);
    if (p) return R.position.indexOf(Number(p[1]));
    var exact = R.label.indexOf(t);
    if (exact >= 0) return exact;
    var lower = t.toLowerCase();
    for (var j = 0; j < m; j++) if (R.label[j].toLowerCase() === lower) return j;
    return -1;
  }

  function findLegislator(text) {
    var t = text.trim();
    if (/^\d+$/.test(t)) return L.inputRow.indexOf(Number(t));
    var lower = t.toLowerCase(), i;
    for (i = 0; i < n; i++) if (L.name[i].toLowerCase() === lower || L.field[i].toLowerCase() === lower) return i;
    searchKeys();
    var found = -1;
    for (i = 0; i < n; i++) {
      if (legislatorKeys[i].indexOf(lower) < 0) continue;
      if (found >= 0) return -1;  // not one legislator
      found = i;
    }
    return found;
  }

  // ------------------------------------------------------------ the picture

  var layers = {}, points = [];
  // Points shrink as a chamber grows, so that a large one is not one blot.
  var dot = Math.max(4, Math.min(flat ? 7 : 9, 9 * Math.sqrt(300 / Math.max(n, 1))));
  var width = 1000, height = 1000, laneHeight = 56, laneTop = 30, left = 150;

  function lanes() { return G.names.length; }

  function place(i) {
    if (flat) {
      var rank = L.measure[i];
      // Within its lane a legislator keeps a fixed height of its own, so
      // that neighbours in rank do not hide each other.
      var jitter = (((i * 2654435761) >>> 0) % 1000) / 1000 - 0.5;
      return [rankX(rank), laneTop + (L.group[i] + 0.5 + 0.62 * jitter) * laneHeight];
    }
    var x = coordinate(i, state.plot[0]), y = coordinate(i, state.plot[1]);
    if (x === null || y === null) return null;
    return [toX(x), toY(y)];
  }

  // Coordinates to the picture: the circle that holds every point (the
  // unit circle, or a wider one when some point lies outside it) fills it.
  var reach = 1;
  function toX(x) { return 500 + 460 * x / reach; }
  function toY(y) { return 500 - 460 * y / reach; }
  function findReach() {
    reach = 1;
    for (var i = 0; i < n; i++) {
      var x = coordinate(i, state.plot[0]), y = coordinate(i, state.plot[1]);
      if (x !== null && y !== null) reach = Math.max(reach, Math.hypot(x, y));
    }
    if (reach > 1) reach *= 1.02;  // a margin round the farthest point
  }

  function rankX(rank) { return left + (rank - 0.5) / Math.max(n, 1) * (width - left - 30); }

  function buildPicture() {
    while (picture.firstChild) picture.removeChild(picture.firstChild);
    if (flat) {
      // Lanes as tall as a picture of some 450 units allows, so that the
      // points of a lane spread out.
      laneHeight = Math.max(56, Math.min(120, 380 / lanes()));
      height = laneTop + lanes() * laneHeight + 50;
      picture.setAttribute("class", "flat");
      picture.setAttribute("viewBox", "0 0 " + width + " " + height);
      var frame = svgElement("g");
      picture.appendChild(frame);  // in the page first, where its text can be measured
      for (var g = 0; g < lanes(); g++) {
        var y = laneTop + g * laneHeight;
        frame.appendChild(svgElement("line", { class: "axis", x1: left, x2: width - 30, y1: y + laneHeight, y2: y + laneHeight }));
        var label = svgElement("text", { class: "lane-label", x: 10, y: y + laneHeight / 2 + 8 });
        frame.appendChild(label);
        fitText(label, groupName(g), left - 20);
      }
      var axis = svgElement("text", { class: "axis-label", x: left, y: height - 12 });
      axis.textContent = "rank 1 \u2192 " + n;
      frame.appendChild(axis);
    } else {
      picture.setAttribute("viewBox", "0 0 1000 1000");
      findReach();
      var f = svgElement("g");
      f.appendChild(svgElement("line", { class: "axis", x1: 40, x2: 960, y1: 500, y2: 500 }));
      f.appendChild(svgElement("line", { class: "axis", x1: 500, x2: 500, y1: 40, y2: 960 }));
      f.appendChild(svgElement("circle", { class: "frame", cx: 500, cy: 500, r: 460 / reach }));
      // The names of the axes in the corners, clear of the circle.
      var ax = svgElement("text", { class: "axis-label", x: 990, y: 988, "text-anchor": "end" });
      ax.textContent = "dimension " + (state.plot[0] + 1) + " \u2192";
      var ay = svgElement("text", { class: "axis-label", x: 10, y: 28 });
      ay.textContent = "\u2191 dimension " + (state.plot[1] + 1);
      f.appendChild(ax);
      f.appendChild(ay);
      picture.appendChild(f);
    }
    ["side", "cut", "points", "rings", "focus"].forEach(function (name) {
      layers[name] = svgElement("g", { class: "layer-" + name });
      picture.appendChild(layers[name]);
    });
    picture.style.setProperty("--outline", (0.28 * dot).toFixed(2) + "px");
    points = [];
    var fragment = document.createDocumentFragment();
    for (var i = 0; i < n; i++) {
      var c = svgElement("circle", { class: "pt", r: dot.toFixed(1), "data-i": i });
      points.push(c);
      fragment.appendChild(c);
    }
    layers.points.appendChild(fragment);
    placePoints();
  }

  function placePoints() {
    for (var i = 0; i < n; i++) {
      var p = place(i);
      if (p) {
        points[i].setAttribute("cx", p[0].toFixed(1));
        points[i].setAttribute("cy", p[1].toFixed(1));
      }
      points[i].style.display = p ? "" : "none";
    }
  }

  var FILL = ["none", "var(--yea)", "var(--nay)", "#fff", "var(--yea)", "var(--nay)"];

  function paint() {
    var j = state.rc;
    while (layers.rings.firstChild) layers.rings.removeChild(layers.rings.firstChild);
    var rings = document.createDocumentFragment();
    for (var i = 0; i < n; i++) {
      var c = points[i], g = L.group[i], hidden = state.hidden.has(g);
      var colour = G.colours[g];
      if (j < 0 || !votes) {
        c.setAttribute("fill", colour);
        c.setAttribute("stroke", "#fff");
        c.setAttribute("stroke-opacity", "1");
        c.setAttribute("fill-opacity", "0.9");
      } else {
        var v = vote(j, i);
        c.setAttribute("fill", FILL[v]);
        c.setAttribute("stroke", colour);
        c.setAttribute("fill-opacity", "1");
        c.setAttribute("stroke-opacity", v === NOT_MEMBER ? "0.25" : "1");
        if (wrong(v) && !hidden) {
          var p = place(i);
          if (p) rings.appendChild(svgElement("circle", { class: "ring", cx: p[0].toFixed(1), cy: p[1].toFixed(1),
                                                          r: (dot + 5).toFixed(1), "data-i": i }));
        }
      }
      c.setAttribute("class", hidden ? "pt off" : "pt");
    }
    layers.rings.appendChild(rings);
    drawCut();
    drawFocus();
  }

  // The cut of the chosen roll call and its yea side: in two or more
  // dimensions the trace of its plane in the plane drawn (where the other
  // coordinates are 0), in one dimension its place on the ranks.
  var cutNote = "";
  function drawCut() {
    [layers.side, layers.cut].forEach(function (g) { while (g.firstChild) g.removeChild(g.firstChild); });
    cutNote = "";
    var j = state.rc;
    if (j < 0 || !data.fitted) return;
    var side = R.side[j];
    if (flat) {
      var at = R.cutAt[j];
      if (at === null) { cutNote = "No place on the ranks gives this roll call's errors."; return; }
      var x = rankX(at), top = laneTop - 12, bottom = laneTop + lanes() * laneHeight + 6;
      if (side !== 0)
        layers.side.appendChild(svgElement("rect", { class: "yea-side", x: side > 0 ? x : left - 10, y: top,
                                                     width: side > 0 ? width - 20 - x : x - left + 10,
                                                     height: bottom - top }));
      layers.cut.appendChild(svgElement("line", { class: "cut", x1: x, x2: x, y1: top, y2: bottom }));
      if (side !== 0) arrow(x, top + 4, x + side * 60, top + 4);
      return;
    }
    var a = state.plot[0], b = state.plot[1];
    var na = R.normal[j * D + a], nb = R.normal[j * D + b], cut = R.cut[j];
    if (na === null || nb === null || cut === null) return;
    var length = Math.hypot(na, nb);
    if (length < 1e-6) { cutNote = "Its plane is perpendicular to the dimensions drawn."; return; }
    var ux = na / length, uy = nb / length, d = cut / length;
    // The line across the circle that holds the points.
    var sx = function (x) { return toX(reach * x); }, sy = function (y) { return toY(reach * y); };
    d /= reach;
    if (Math.abs(d) >= 1) {
      cutNote = "Its cut lies beyond every legislator.";
      // The whole circle is on one side of it.
      if (side !== 0 && (side > 0 ? 0 > d : 0 < d))
        layers.side.appendChild(svgElement("circle", { class: "yea-side", cx: 500, cy: 500, r: 460 }));
      return;
    }
    var t = Math.sqrt(1 - d * d);
    var ax = d * ux - t * uy, ay = d * uy + t * ux, bx = d * ux + t * uy, by = d * uy - t * ux;
    if (side !== 0) {
      // The part of the circle on the yea side: along the circle from one
      // end of the line to the other, the way that passes the yea pole.
      var tau = 2 * Math.PI;
      var start = Math.atan2(ay, ax), end = Math.atan2(by, bx), pole = Math.atan2(side * uy, side * ux);
      var span = ((end - start) % tau + tau) % tau;
      if (((pole - start) % tau + tau) % tau > span) {
        var swap = start; start = end; end = swap;
        span = tau - span;
      }
      var path = "M" + sx(Math.cos(start)).toFixed(1) + "," + sy(Math.sin(start)).toFixed(1);
      for (var k = 1; k <= 64; k++) {
        var angle = start + span * k / 64;
        path += " L" + sx(Math.cos(angle)).toFixed(1) + "," + sy(Math.sin(angle)).toFixed(1);
      }
      layers.side.appendChild(svgElement("path", { class: "yea-side", d: path + " Z" }));
    }
    layers.cut.appendChild(svgElement("line", { class: "cut", x1: sx(ax), y1: sy(ay), x2: sx(bx), y2: sy(by) }));
    if (side !== 0) {
      // The arrow to the yea side, part way along the line's upper half.
      var upper = ay >= by ? [ax, ay] : [bx, by];
      var mx = d * ux + (upper[0] - d * ux) * 0.55, my = d * uy + (upper[1] - d * uy) * 0.55;
      arrow(sx(mx), sy(my), sx(mx + side * 0.13 * ux), sy(my + side * 0.13 * uy));
    }
    if (D > 2) cutNote = "In " + D + " dimensions the line is the trace of the plane where the other coordinates are 0.";
  }

  // An arrow from (x1, y1) to (x2, y2), its head a small triangle.
  function arrow(x1, y1, x2, y2) {
    var dx = x2 - x1, dy = y2 - y1, length = Math.hypot(dx, dy) || 1;
    var ux = dx / length, uy = dy / length, head = 16, half = 8;
    var bx = x2 - ux * head, by = y2 - uy * head;
    layers.cut.appendChild(svgElement("line", { class: "arrow", x1: x1, y1: y1, x2: bx, y2: by }));
    layers.cut.appendChild(svgElement("path", { class: "arrowhead", d: "M" + x2.toFixed(1) + "," + y2.toFixed(1) +
      " L" + (bx - uy * half).toFixed(1) + "," + (by + ux * half).toFixed(1) +
      " L" + (bx + uy * half).toFixed(1) + "," + (by - ux * half).toFixed(1) + " Z" }));
  }

  function drawFocus() {
    var g = layers.focus;
    while (g.firstChild) g.removeChild(g.firstChild);
    var i = state.leg;
    if (i < 0) return;
    var p = place(i);
    if (!p) return;
    var iv = L.intervals;
    if (iv && iv.known[i]) {
      if (flat) {
        if (iv.rankLo[i] !== null && iv.rankHi[i] !== null)
          g.appendChild(svgElement("line", { class: "interval", x1: rankX(iv.rankLo[i]), x2: rankX(iv.rankHi[i]),
                                             y1: p[1], y2: p[1] }));
      } else {
        var a = state.plot[0], b = state.plot[1];
        var lo = function (k) { return iv.lo[i * D + k]; }, hi = function (k) { return iv.hi[i * D + k]; };
        if (lo(a) !== null && hi(a) !== null)
          g.appendChild(svgElement("line", { class: "interval", x1: toX(lo(a)), x2: toX(hi(a)), y1: p[1], y2: p[1] }));
        if (lo(b) !== null && hi(b) !== null)
          g.appendChild(svgElement("line", { class: "interval", y1: toY(lo(b)), y2: toY(hi(b)), x1: p[0], x2: p[0] }));
      }
    }
    g.appendChild(svgElement("circle", { class: "focus", cx: p[0], cy: p[1], r: dot + 8 }));
    var right = p[0] < width * 0.62;
    var label = svgElement("text", { class: "focus-label", x: p[0] + (right ? 24 : -24), y: Math.max(p[1] - 16, 26),
                                     "text-anchor": right ? "start" : "end" });
    label.textContent = L.name[i];
    g.appendChild(label);
    // The guess by position fails for long names on a narrow screen, where
    // the text is large: put the name on the side of the point where it fits.
    var box = label.getBBox();
    if (right && box.width > 0 && box.x + box.width > width - 4 && p[0] - 24 - box.width >= 4) {
      label.setAttribute("x", p[0] - 24);
      label.setAttribute("text-anchor", "end");
    } else if (!right && box.width > 0 && box.x < 4 && p[0] + 24 + box.width <= width - 4) {
      label.setAttribute("x", p[0] + 24);
      label.setAttribute("text-anchor", "start");
    }
    // A name that fits on neither side is cut, with an ellipsis, to the room
    // on the wider one: no name runs off the picture.
    box = label.getBBox();
    if (box.width > 0 && (box.x < 4 || box.x + box.width > width - 4)) {
      var toRight = width - p[0] >= p[0];
      var room = (toRight ? width - p[0] : p[0]) - 28;
      label.setAttribute("x", p[0] + (toRight ? 24 : -24));
      label.setAttribute("text-anchor", toRight ? "start" : "end");
      fitText(label, L.name[i], room);
    }
    // And inside the picture from top to bottom (a point near the top edge,
    // the large text of a phone).
    box = label.getBBox();
    if (box.height > 0 && box.y < 2) label.setAttribute("y", Number(label.getAttribute("y")) + 2 - box.y);
    else if (box.height > 0 && box.y + box.height > height - 2)
      label.setAttribute("y", Number(label.getAttribute("y")) - (box.y + box.height - height + 2));
  }

  // Sets an SVG text element to text, or to as much of its start as fits in
  // room (user units) with an ellipsis after it.
  function fitText(element, text, room) {
    element.textContent = text;
    if (element.getComputedTextLength() <= room) return;
    var chars = Array.from(text), lo = 0, hi = chars.length;
    while (lo < hi) {
      var mid = Math.ceil((lo + hi) / 2);
      element.textContent = chars.slice(0, mid).join("") + "\u2026";
      if (element.getComputedTextLength() <= room) lo = mid; else hi = mid - 1;
    }
    element.textContent = chars.slice(0, lo).join("") + "\u2026";
  }

  // ------------------------------------------------------------ the legend

  function buildLegend() {
    var legend = $("legend");
    while (legend.firstChild) legend.removeChild(legend.firstChild);
    for (var g = 0; g < G.names.length; g++) {
      var button = element("button", { type: "button", "aria-pressed": state.hidden.has(g) ? "false" : "true",
                                       "data-group": g, title: "Show or hide " + groupName(g) });
      var swatch = element("span", { class: "swatch" });
      swatch.style.background = G.colours[g];
      button.appendChild(swatch);
      button.appendChild(document.createTextNode(groupName(g) + " (" + G.counts[g] + ")"));
      button.addEventListener("click", toggleGroup.bind(null, g));
      legend.appendChild(button);
    }
    if (state.rc >= 0 && votes) {
      [["var(--yea)", "yea"], ["var(--nay)", "nay"], ["#fff", "not voting"]].forEach(function (k) {
        var key = element("span", { class: "key" });
        var s = element("span", { class: "swatch" });
        s.style.background = k[0];
        s.style.borderColor = "#888";
        key.appendChild(s);
        key.appendChild(document.createTextNode(k[1]));
        legend.appendChild(key);
      });
      var ring = element("span", { class: "key" });
      var r = element("span", { class: "swatch" });
      r.style.borderColor = "#111";
      ring.appendChild(r);
      ring.appendChild(document.createTextNode("misclassified"));
      legend.appendChild(ring);
      if (data.fitted) legend.appendChild(element("span", { class: "key" }, "shaded: the yea side"));
    }
  }

  function toggleGroup(g) {
    if (state.hidden.has(g)) state.hidden.delete(g); else state.hidden.add(g);
    buildLegend();
    paint();
  }

  // ------------------------------------------------------------ the panel

  function definitions(rows) {
    var dl = element("dl");
    rows.forEach(function (row) {
      if (row === null) return;
      dl.appendChild(element("dt", null, row[0]));
      dl.appendChild(element("dd", null, row[1]));
    });
    return dl;
  }

  function linkList(items, label, choose) {
    var ul = element("ul", { class: "list" });
    items.forEach(function (k) {
      var li = element("li");
      var b = element("button", { type: "button", class: "link" }, label(k));
      b.addEventListener("click", function () { choose(k); });
      li.appendChild(b);
      ul.appendChild(li);
    });
    return ul;
  }

  function misclassifiedOn(j) {
    var out = [];
    for (var i = 0; i < n; i++) if (wrong(vote(j, i))) out.push(i);
    out.sort(function (a, b) { return L.name[a].localeCompare(L.name[b]); });
    return out;
  }

  function misclassifiedOf(i) {
    var out = [];
    if (!votes) return out;
    for (var j = 0; j < m; j++) if (wrong(votes[j * n + i])) out.push(j);
    return out;
  }

  function rollCallSection(j) {
    var s = element("section", { id: "panel-rollcall" });
    s.appendChild(element("h3", null, rollCallTitle(j)));
    var counts = [0, 0, 0, 0, 0, 0];
    for (var i = 0; i < n; i++) counts[vote(j, i)]++;
    var rows = [["Position", String(R.position[j])]];
    R.labelColumns.forEach(function (c, k) { if (R.labels[k][j] !== "") rows.push([c, R.labels[k][j]]); });
    rows.push(["Yeas", String(R.yeas[j])], ["Nays", String(R.nays[j])],
              votes ? ["Not voting", String(counts[NOT_VOTING])] : null);
    if (data.fitted) {
      rows.push(["Errors", String(R.errors[j])], ["PRE", fixed(R.pre[j], 3)],
                ["Yea side", R.side[j] === 0 ? "none" : (flat ? (R.side[j] > 0 ? "higher ranks" : "lower ranks") :
                  (R.side[j] > 0 ? "along the normal" : "against the normal")) + " (shaded, where the arrow points)"]);
      if (flat) {
        rows.push(["Cut", R.cutAt[j] === null ? "NA" : "at rank " + fixed(R.cutAt[j], 2)]);
      } else {
        var normal = [];
        for (var k = 0; k < D; k++) normal.push(fixed(R.normal[j * D + k], 3));
        rows.push(["Cutting point", fixed(R.cut[j], 3)], ["Normal", "(" + normal.join(", ") + ")"]);
      }
    } else {
      rows.push(["Fit", "not fitted: no cut"]);
    }
    s.appendChild(definitions(rows));
    if (flat && data.fitted && R.cut[j] !== null && R.cutAt[j] !== null && Math.abs(R.cut[j] - R.cutAt[j]) > 0.01)
      s.appendChild(element("p", { class: "note" }, "The result file's cut rank, " + fixed(R.cut[j], 1) +
                            ", is the starting refinement's; the cut is drawn where the final ranks give the record's errors."));
    if (cutNote) s.appendChild(element("p", { class: "note" }, cutNote));
    if (votes && data.fitted) {
      var wrongs = misclassifiedOn(j);
      s.appendChild(element("h3", null, "Misclassified (" + wrongs.length + ", ringed)"));
      if (wrongs.length !== R.errors[j])
        s.appendChild(element("p", { class: "note differs" }, "The result file counts " + R.errors[j] + "."));
      s.appendChild(linkList(wrongs, function (i) { return L.name[i]; }, function (i) { selectLegislator(i); }));
    }
    var stepper = element("div", { class: "stepper" });
    var back = element("button", { type: "button" }, "\u2190 previous");
    var on = element("button", { type: "button" }, "next \u2192");
    back.addEventListener("click", function () { step(-1); });
    on.addEventListener("click", function () { step(1); });
    stepper.appendChild(back);
    stepper.appendChild(on);
    s.appendChild(stepper);
    return s;
  }

  function legislatorSection(i) {
    var s = element("section", { id: "panel-legislator" });
    s.appendChild(element("h3", null, L.name[i]));
    var rows = [];
    for (var c in L.members) if (L.members[c][i] !== "") rows.push([c, L.members[c][i]]);
    rows.push(["Vote-file line", String(L.inputRow[i])]);
    if (data.fitted) {
      rows.push(["Errors", String(L.errors[i])], ["Votes", String(L.votes[i])], ["Correct", percent(L.correct[i])]);
    }
    if (flat) {
      rows.push(["Rank", fixed(L.measure[i], 1) + " of " + n]);
    } else {
      if (data.fitted) rows.push(["Polytope distance", fixed(L.measure[i], 3)]);
      var xs = [];
      for (var k = 0; k < D; k++) xs.push(fixed(coordinate(i, k), 3));
      rows.push(["Coordinates", "(" + xs.join(", ") + ")"]);
    }
    // The uncertainty of the point, when the run folder has it.
    var iv = L.intervals;
    if (iv && iv.known[i]) {
      rows.push(["Bootstrap", "95% intervals of " + iv.replicates[i] + " replicate" + (iv.replicates[i] === 1 ? "" : "s")]);
      if (flat) {
        rows.push(["Rank, 95%", fixed(iv.rankLo[i], 1) + " to " + fixed(iv.rankHi[i], 1)]);
      } else {
        for (var d = 0; d < D; d++)
          rows.push(["Dim " + (d + 1) + ", 95%", fixed(iv.lo[i * D + d], 3) + " to " + fixed(iv.hi[i * D + d], 3) +
                     " (se " + fixed(iv.se[i * D + d], 3) + ")"]);
      }
    }
    if (state.rc >= 0 && votes) {
      var v = vote(state.rc, i);
      rows.push(["On " + R.label[state.rc], VOTE_NAMES[v] + (wrong(v) ? ", misclassified" : "")]);
    }
    s.appendChild(definitions(rows));
    if (votes && data.fitted) {
      var list = misclassifiedOf(i);
      s.appendChild(element("h3", null, "Misclassified on " + list.length + " roll call" + (list.length === 1 ? "" : "s")));
      if (list.length !== L.errors[i])
        s.appendChild(element("p", { class: "note differs" }, "The result file counts " + L.errors[i] + "; see the notes under Fit."));
      s.appendChild(linkList(list, function (j) { return R.label[j]; }, function (j) { selectRollCall(j); }));
    }
    return s;
  }

  function renderPanel() {
    var panel = $("panel");
    while (panel.firstChild) panel.removeChild(panel.firstChild);
    [loadNote, hashNote].forEach(function (note) { if (note) panel.appendChild(element("p", { class: "notice" }, note)); });
    if (state.rc < 0 && state.leg < 0) {
      panel.appendChild(element("p", { class: "hint" },
        "Choose a roll call in its table below, by its label in the search box, or with \u2190 and \u2192; " +
        "click a point or search a name to choose a legislator."));
      var rows = [["Legislators", String(n)], ["Roll calls", String(m)]];
      if (data.fitted && data.fit.known)
        rows.push(["Correct", percent(data.fit.correct)], ["APRE", fixed(data.fit.apre, 3)],
                  ["Errors", data.fit.errors + " of " + data.fit.votes + " votes"]);
      panel.appendChild(definitions(rows));
      return;
    }
    if (state.rc >= 0) panel.appendChild(rollCallSection(state.rc));
    if (state.leg >= 0) panel.appendChild(legislatorSection(state.leg));
  }

  // ------------------------------------------------------------ tables

  // A sortable, searchable table of items 0 .. count - 1. Only the rows in
  // and near the table's scroll box are in the page (a run can have tens of
  // thousands of roll calls, whose rows a browser takes seconds to lay
  // out): the rest stand in as two spacers of the height they would take.
  // Columns have widths of their own longest text, so they stay put.
  function Table(id, count, columns, searchKey, counter, noun, choose) {
    var self = this;
    this.table = $(id);
    this.box = this.table.closest(".scroll");
    this.columns = columns;
    this.count = count;
    this.searchKey = searchKey;
    this.counter = counter;
    this.noun = noun;
    this.order = [];  // every item, in the order sorted
    for (var i = 0; i < count; i++) this.order.push(i);
    this.view = this.order;  // those the search leaves, in that order
    this.query = "";
    this.selected = -1;
    this.rowHeight = 0;
    this.first = -1;
    this.last = -1;

    var group = element("colgroup"), total = 0;
    columns.forEach(function (col) {
      var longest = col.title.length + 2;
      for (var i = 0; i < count; i++) longest = Math.max(longest, col.text(i).length);
      var width = Math.min(longest, 44) + (col.cell ? 4 : 2);
      total += width;
      var c = element("col");
      c.style.width = width + "ch";
      group.appendChild(c);
    });
    this.table.insertBefore(group, this.table.firstChild);
    this.table.style.width = "max(100%, " + total + "ch)";

    var head = element("tr");
    columns.forEach(function (col, k) {
      var th = element("th", { scope: "col", tabindex: "0", title: "Sort by " + col.title, class: col.numeric ? "n" : "" },
                       col.title);
      th.addEventListener("click", function () { self.sort(k); });
      th.addEventListener("keydown", function (e) {
        if (e.key === "Enter" || e.key === " ") { e.preventDefault(); self.sort(k); }
      });
      head.appendChild(th);
    });
    this.table.tHead.appendChild(head);
    this.table.tBodies[0].addEventListener("click", function (e) {
      var tr = e.target.closest("tr");
      if (tr && tr.dataset.i !== undefined) choose(Number(tr.dataset.i));
    });
    var pending = false;
    this.box.addEventListener("scroll", function () {
      if (pending) return;
      pending = true;
      requestAnimationFrame(function () { pending = false; self.render(false); });
    });
    window.addEventListener("resize", function () { self.render(true); });
  }

  Table.prototype.row = function (i, p) {
    var tr = document.createElement("tr");
    tr.dataset.i = i;
    tr.dataset.p = p;
    if (p % 2) tr.className = "odd";
    if (i === this.selected) tr.setAttribute("aria-selected", "true");
    for (var k = 0; k < this.columns.length; k++) {
      var col = this.columns[k], td = document.createElement("td");
      if (col.numeric) td.className = "n";
      if (col.cell) col.cell(td, i); else td.textContent = col.text(i);
      tr.appendChild(td);
    }
    return tr;
  };

  function spacer(columns, height) {
    var tr = element("tr", { class: "spacer", "aria-hidden": "true" });
    var td = element("td", { colspan: columns });
    td.style.height = height + "px";
    tr.appendChild(td);
    return tr;
  }

  // Puts in the rows from a little above the scroll box's view to a little
  // below it.
  Table.prototype.render = function (force) {
    var height = this.rowHeight || 25, view = this.view;
    var shown = Math.ceil((this.box.clientHeight || 600) / height);
    var first = Math.max(0, Math.floor(this.box.scrollTop / height) - 30);
    var last = Math.min(view.length, first + shown + 60);
    if (!force && first === this.first && last === this.last) return;
    this.first = first;
    this.last = last;
    var body = this.table.tBodies[0], fragment = document.createDocumentFragment();
    if (first > 0) fragment.appendChild(spacer(this.columns.length, first * height));
    for (var p = first; p < last; p++) fragment.appendChild(this.row(view[p], p));
    if (last < view.length) fragment.appendChild(spacer(this.columns.length, (view.length - last) * height));
    body.replaceChildren(fragment);
    if (!this.rowHeight && last > first) {
      // The height of a row as the browser lays it out, once it has one.
      var measured = body.querySelector("tr[data-i]").getBoundingClientRect().height;
      if (measured > 0) {
        this.rowHeight = measured;
        this.render(true);
      }
    }
  };

  Table.prototype.search = function (text) {
    var q = text.trim().toLowerCase(), key = this.searchKey;
    this.query = q;
    this.view = q === "" ? this.order : this.order.filter(function (i) { return key(i).indexOf(q) >= 0; });
    $(this.counter).textContent = this.view.length + " of " + this.count + " " + this.noun;
    this.box.scrollTop = 0;
    this.render(true);
  };

  Table.prototype.sort = function (k) {
    var col = this.columns[k];
    var th = this.table.tHead.rows[0].cells[k];
    var ascending = th.getAttribute("aria-sort") !== "ascending";
    var value = col.value || col.text;
    var keys = [];
    for (var i = 0; i < this.count; i++) keys.push(value(i));
    this.order = this.order.slice().sort(function (a, b) {
      var x = keys[a], y = keys[b];
      if (x === y) return a - b;
      if (x === null) return 1;
      if (y === null) return -1;
      var c = col.numeric ? x - y : String(x).localeCompare(String(y));
      return ascending ? c : -c;
    });
    var cells = this.table.tHead.rows[0].cells;
    for (var c = 0; c < cells.length; c++) cells[c].removeAttribute("aria-sort");
    th.setAttribute("aria-sort", ascending ? "ascending" : "descending");
    var selected = this.selected;
    this.search(this.query);
    if (selected >= 0) this.reveal(selected);
  };

  // The items in the order and filter the reader has chosen.
  Table.prototype.visible = function () { return this.view; };

  Table.prototype.mark = function (i) {
    this.selected = i;
    var rows = this.table.tBodies[0].querySelectorAll("tr[data-i]");
    for (var r = 0; r < rows.length; r++) {
      if (Number(rows[r].dataset.i) === i) rows[r].setAttribute("aria-selected", "true");
      else rows[r].removeAttribute("aria-selected");
    }
    if (i >= 0) this.reveal(i);
  };

  // Scrolls the table's own box (never the page) so that item i's row is
  // in view, when the search leaves it.
  Table.prototype.reveal = function (i) {
    var p = this.view.indexOf(i);
    if (p < 0) return;
    var height = this.rowHeight || 25, head = this.table.tHead.offsetHeight;
    var top = p * height + head, box = this.box;
    if (top < box.scrollTop + head || top + height > box.scrollTop + box.clientHeight) {
      box.scrollTop = Math.max(0, top - head - box.clientHeight / 3);
      this.render(false);
    }
  };

  var legislatorTable, rollCallTable;

  function buildTables() {
    var lc = [
      { title: "Row", numeric: true, text: function (i) { return String(i + 1); }, value: function (i) { return i; } },
      { title: "Name", text: function (i) { return L.name[i]; }, cell: function (td, i) {
          var s = element("span", { class: "swatch" });
          s.style.background = G.colours[L.group[i]];
          td.appendChild(s);
          td.appendChild(document.createTextNode(L.name[i]));
        } }
    ];
    Object.keys(L.members).forEach(function (c) {
      lc.push({ title: c, text: function (i) { return L.members[c][i]; } });
    });
    var num = function (title, values, decimals) {
      return { title: title, numeric: true, value: function (i) { return values[i]; },
               text: function (i) { return decimals === undefined ? (values[i] === null ? "NA" : String(values[i])) : fixed(values[i], decimals); } };
    };
    lc.push(num("Errors", L.errors), num("Votes", L.votes), num("Correct", L.correct, 3),
            num(flat ? "Rank" : "Distance", L.measure, flat ? 1 : 3));
    for (var k = 0; !flat && k < D; k++) {
      (function (k) {
        lc.push({ title: "Dim " + (k + 1), numeric: true, value: function (i) { return coordinate(i, k); },
                  text: function (i) { return fixed(coordinate(i, k), 3); } });
      })(k);
    }
    var iv = L.intervals;
    if (iv) {
      if (flat) {
        lc.push(num("Rank 2.5%", iv.rankLo, 1), num("Rank 97.5%", iv.rankHi, 1));
      } else {
        // Per dimension the interval, sorted by its width (the panel gives
        // the standard error too; a column of it would make the table wider
        // than a laptop's window).
        for (k = 0; k < D; k++) {
          (function (k) {
            var lo = function (i) { return iv.lo[i * D + k]; }, hi = function (i) { return iv.hi[i * D + k]; };
            lc.push({ title: "Dim " + (k + 1) + " 95%", numeric: true,
                      value: function (i) { return lo(i) === null || hi(i) === null ? null : hi(i) - lo(i); },
                      text: function (i) { return lo(i) === null || hi(i) === null ? "NA" : fixed(lo(i), 3) + " to " + fixed(hi(i), 3); } });
          })(k);
        }
      }
    }
    searchKeys();
    legislatorTable = new Table("legislator-table", n, lc, function (i) { return legislatorKeys[i]; },
                                "legislator-count", "legislators", function (i) { selectLegislator(i, true); });

    var rc = [
      { title: "Row", numeric: true, text: function (j) { return String(j + 1); }, value: function (j) { return j; } },
      num("Position", R.position),
      { title: "Label", text: function (j) { return R.label[j]; } }
    ];
    R.labelColumns.forEach(function (c, k) {
      var numeric = R.labels[k].every(function (v) { return v === "" || !isNaN(Number(v)); });
      rc.push({ title: c, numeric: numeric, text: function (j) { return R.labels[k][j]; },
                value: numeric ? function (j) { return R.labels[k][j] === "" ? null : Number(R.labels[k][j]); } : undefined });
    });
    rc.push(num("Yeas", R.yeas), num("Nays", R.nays), num("Errors", R.errors), num("PRE", R.pre, 3));
    rc.push({ title: "Yea side", text: function (j) { return R.side[j] > 0 ? "above" : R.side[j] < 0 ? "below" : "none"; } });
    rc.push(num(flat ? "Cut rank" : "Cut", R.cut, flat ? 1 : 3));
    for (k = 0; !flat && k < D; k++) {
      (function (k) {
        rc.push({ title: "Normal " + (k + 1), numeric: true, value: function (j) { return R.normal[j * D + k]; },
                  text: function (j) { return fixed(R.normal[j * D + k], 3); } });
      })(k);
    }
    rollCallTable = new Table("rollcall-table", m, rc, function (j) { return rollCallKeys[j]; },
                              "rollcall-count", "roll calls", function (j) { selectRollCall(j); });

    var ls = $("legislator-search"), rs = $("rollcall-search");
    ls.addEventListener("input", function () { legislatorTable.search(ls.value); writeHash(); });
    rs.addEventListener("input", function () { rollCallTable.search(rs.value); });
    legislatorTable.search("");
    rollCallTable.search("");
  }

  // ------------------------------------------------------------ selection

  function selectRollCall(j) {
    state.rc = j;
    rollCallTable.mark(j);
    buildLegend();
    paint();
    renderPanel();
    writeHash();
  }

  // From a click on the picture or the table a second click on the same
  // legislator lets him go.
  function selectLegislator(i, toggle) {
    state.leg = toggle && state.leg === i ? -1 : i;
    legislatorTable.mark(state.leg);
    drawFocus();
    renderPanel();
    writeHash();
  }

  function clearSelection() {
    state.rc = -1;
    state.leg = -1;
    rollCallTable.mark(-1);
    legislatorTable.mark(-1);
    buildLegend();
    paint();
    renderPanel();
    writeHash();
  }

  // Steps through the roll calls in the order of their table as sorted and
  // searched.
  function step(delta) {
    var order = rollCallTable.visible();
    if (order.length === 0) return;
    var at = order.indexOf(state.rc);
    var next = at < 0 ? (delta > 0 ? 0 : order.length - 1) : Math.min(order.length - 1, Math.max(0, at + delta));
    if (order[next] !== state.rc) selectRollCall(order[next]);
  }

  // ------------------------------------------------------------ the address

  function readHash() {
    var out = {};
    location.hash.replace(/^#/, "").split("&").forEach(function (part) {
      var eq = part.indexOf("=");
      if (eq <= 0) return;
      try {
        out[part.slice(0, eq)] = decodeURIComponent(part.slice(eq + 1).replace(/\+/g, " "));
      } catch (e) {
        out[part.slice(0, eq)] = part.slice(eq + 1);
      }
    });
    return out;
  }

  // The address follows the choice a moment later, so that stepping
  // through the roll calls with a key held down does not make hundreds of
  // history entries a second (browsers stop taking them).
  var applying = false, hashTimer = 0;
  function writeHash() {
    if (applying) return;
    clearTimeout(hashTimer);
    var from = location.hash;
    hashTimer = setTimeout(function () {
      // An address changed from outside in the meantime (typed, or set by a
      // script) wins: its hashchange is about to apply it, and writing the
      // earlier choice now would overwrite it before it is read.
      if (location.hash === from) writeHashNow();
    }, 120);
  }

  function writeHashNow() {
    var parts = [];
    if (state.rc >= 0) parts.push("rollcall=" + encodeURIComponent(rollCallKey(state.rc)));
    if (state.leg >= 0) parts.push("legislator=" + L.inputRow[state.leg]);
    var search = $("legislator-search").value.trim();
    if (search) parts.push("search=" + encodeURIComponent(search));
    if (D > 2 && (state.plot[0] !== data.plot[0] || state.plot[1] !== data.plot[1]))
      parts.push("dims=" + (state.plot[0] + 1) + "," + (state.plot[1] + 1));
    var hash = parts.length ? "#" + parts.join("&") : "";
    if (hash !== location.hash) history.replaceState(null, "", hash || location.pathname + location.search);
  }

  var loadNote = "", hashNote = "";
  function applyHash(first) {
    var h = readHash();
    applying = true;
    var notes = [];
    if (h.dims && D > 2) {
      var pair = h.dims.split(",").map(Number);
      if (pair.length === 2 && pair[0] !== pair[1] && pair.every(function (k) { return k >= 1 && k <= D; }))
        setPlot(pair[0] - 1, pair[1] - 1);
    }
    if (h.search !== undefined) {
      $("legislator-search").value = h.search;
      legislatorTable.search(h.search);
    }
    var j = -1, i = -1;
    if (h.rollcall !== undefined) {
      j = findRollCall(h.rollcall);
      if (j < 0) notes.push("This run has no roll call " + h.rollcall + ".");
    } else if (first && data.openRollCall >= 0) {
      j = data.openRollCall;
    }
    if (h.legislator !== undefined) {
      i = findLegislator(h.legislator);
      if (i < 0) notes.push("No one legislator is " + h.legislator + ".");
    }
    state.rc = j;
    state.leg = i;
    rollCallTable.mark(j);
    legislatorTable.mark(i);
    buildLegend();
    paint();
    hashNote = notes.join(" ");
    renderPanel();
    applying = false;
    clearTimeout(hashTimer);
    writeHashNow();
  }

  // ------------------------------------------------------------ finding

  function buildFind() {
    var input = $("find"), list = $("find-list");
    var items = [], active = -1;
    function close() { list.hidden = true; active = -1; }
    function choose(k) {
      var item = items[k];
      if (!item) return;
      close();
      if (item.kind === "rc") selectRollCall(item.index); else selectLegislator(item.index);
    }
    function render() {
      while (list.firstChild) list.removeChild(list.firstChild);
      items.forEach(function (item, k) {
        var li = element("li", { role: "option", "aria-selected": k === active ? "true" : "false" });
        li.appendChild(element("span", { class: "kind" }, item.kind === "rc" ? "roll call" : "legislator"));
        li.appendChild(document.createTextNode(item.text));
        li.addEventListener("mousedown", function (e) { e.preventDefault(); choose(k); });
        list.appendChild(li);
      });
      list.hidden = items.length === 0;
    }
    input.addEventListener("input", function () {
      var q = input.value.trim().toLowerCase();
      items = [];
      active = -1;
      if (q) {
        searchKeys();
        var exact = findRollCall(q);
        if (exact >= 0) items.push({ kind: "rc", index: exact, text: rollCallText(exact) });
        for (var i = 0; i < n && items.length < 8; i++)
          if (legislatorKeys[i].indexOf(q) >= 0) items.push({ kind: "leg", index: i, text: L.name[i] });
        for (var j = 0; j < m && items.length < 16; j++)
          if (j !== exact && rollCallKeys[j].indexOf(q) >= 0) items.push({ kind: "rc", index: j, text: rollCallText(j) });
      }
      render();
    });
    input.addEventListener("keydown", function (e) {
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        if (items.length) active = (active + (e.key === "ArrowDown" ? 1 : items.length - 1)) % items.length;
        render();
      } else if (e.key === "Enter") {
        e.preventDefault();
        choose(active >= 0 ? active : 0);
      } else if (e.key === "Escape") {
        close();
      }
    });
    input.addEventListener("blur", close);
  }

  // ------------------------------------------------------------ dimensions

  function setPlot(a, b) {
    state.plot = [a, b];
    $("dim-x").value = String(a);
    $("dim-y").value = String(b);
    buildPicture();
    paint();
  }

  function buildDims() {
    if (D <= 2) return;
    var x = $("dim-x"), y = $("dim-y");
    for (var k = 0; k < D; k++) {
      x.appendChild(element("option", { value: k }, String(k + 1)));
      y.appendChild(element("option", { value: k }, String(k + 1)));
    }
    x.value = String(state.plot[0]);
    y.value = String(state.plot[1]);
    function change(e) {
      var a = Number(x.value), b = Number(y.value);
      if (a === b) {  // the other one takes the place given up
        if (e.target === x) b = state.plot[0]; else a = state.plot[1];
      }
      setPlot(a, b);
      writeHash();
    }
    x.addEventListener("change", change);
    y.addEventListener("change", change);
    $("dims").hidden = false;
  }

  // ------------------------------------------------------------ events

  function tooltip() {
    var tip = $("tip");
    picture.addEventListener("pointermove", function (e) {
      var c = e.target.closest ? e.target.closest(".pt") : null;
      if (!c) { tip.hidden = true; return; }
      var i = Number(c.getAttribute("data-i"));
      var text = L.name[i] + " \u00b7 " + groupName(L.group[i]);
      if (state.rc >= 0 && votes) {
        var v = vote(state.rc, i);
        text += " \u00b7 " + VOTE_NAMES[v] + (wrong(v) ? ", misclassified" : "");
      }
      tip.textContent = text;
      tip.hidden = false;
      var x = Math.min(e.clientX + 14, window.innerWidth - tip.offsetWidth - 8);
      tip.style.left = x + "px";
      tip.style.top = (e.clientY + 16) + "px";
    });
    picture.addEventListener("pointerleave", function () { tip.hidden = true; });
  }

  function wire() {
    picture.addEventListener("click", function (e) {
      var c = e.target.closest ? e.target.closest(".pt") : null;
      if (c) selectLegislator(Number(c.getAttribute("data-i")), true);
    });
    $("prev").addEventListener("click", function () { step(-1); });
    $("next").addEventListener("click", function () { step(1); });
    $("clear").addEventListener("click", clearSelection);
    document.addEventListener("keydown", function (e) {
      if (e.defaultPrevented || e.altKey || e.ctrlKey || e.metaKey) return;
      var t = e.target;
      if (t.closest && t.closest("input, select, textarea")) return;
      var inRollCalls = t === picture || (t.closest && t.closest("#rollcalls"));
      if (e.key === "ArrowRight" || (e.key === "ArrowDown" && inRollCalls)) { e.preventDefault(); step(1); }
      else if (e.key === "ArrowLeft" || (e.key === "ArrowUp" && inRollCalls)) { e.preventDefault(); step(-1); }
      else if (e.key === "Escape") clearSelection();
    });
    window.addEventListener("hashchange", function () { applyHash(false); });
    tooltip();
  }

  // The votes come packed (zlib, base64): unpacked with the browser's own
  // DecompressionStream, and put back in the legislators' order.
  function unpack() {
    var text = document.getElementById("velk-votes").textContent.trim();
    if (typeof DecompressionStream === "undefined")
      return Promise.reject(new Error("this browser cannot unpack the page's votes (it has no DecompressionStream)"));
    var raw = atob(text), bytes = new Uint8Array(raw.length);
    for (var k = 0; k < raw.length; k++) bytes[k] = raw.charCodeAt(k);
    var stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate"));
    return new Response(stream).arrayBuffer().then(function (buffer) {
      var packed = new Uint8Array(buffer);
      if (packed.length !== n * m) throw new Error("the page's votes are damaged");
      var order = L.voteOrder, out = new Uint8Array(n * m);
      for (var j = 0; j < m; j++) {
        var base = j * n;
        for (var t = 0; t < n; t++) out[base + order[t]] = packed[base + t];
      }
      return out;
    });
  }

  function start() {
    buildPicture();
    buildTables();
    buildFind();
    buildDims();
    wire();
    buildLegend();
    paint();
    renderPanel();
    unpack().then(function (v) {
      votes = v;
    }, function (e) {
      loadNote = "The votes could not be shown: " + e.message + ".";
      root.setAttribute("data-votes", "missing");
    }).then(function () {
      applyHash(true);
      root.setAttribute("data-ready", "1");
    });
  }

  start();
})();
