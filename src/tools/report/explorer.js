// The explorer of velk-report: the configuration (or in one dimension the
// ranks), zoomed and moved by the wheel, the keys and two fingers, with the
// cut of the chosen roll call, every legislator coloured by his vote and the
// misclassified ones ringed; the chosen legislator's errors, and his votes
// beside another's; a group filter that the points, the tables and the
// counts follow; the two sortable tables, reachable by the keyboard and
// downloadable as shown; the selection kept in the address.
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

  var state = { rc: -1, leg: -1, other: -1, hidden: new Set(), plot: data.plot.slice() };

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
    if (!data.members) return "all legislators";
    return G.names[g] === "" ? "unknown" : G.names[g];
  }

  // The group a text names exactly (a search for "D" is the party D, not
  // every name with a d in it), or -1.
  function groupNamed(text) {
    var t = text.trim().toLowerCase();
    if (!t || !data.members) return -1;
    for (var g = 0; g < G.names.length; g++) if (g !== G.other && G.names[g].toLowerCase() === t) return g;
    return -1;
  }

  function shown(i) { return !state.hidden.has(L.group[i]); }

  // The smaller side's share of the yeas and nays: 0.5 is a tie.
  function margin(j) {
    var total = R.yeas[j] + R.nays[j];
    return total > 0 ? Math.min(R.yeas[j], R.nays[j]) / total : 0;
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
    var k = R.labelColumns.indexOf("rollnumber");
    if (R.label.indexOf(t) < 0 && k >= 0 && /^\d+$/.test(t)) {
      // The roll number alone, when the run spans congresses and it names
      // one roll call.
      var found = -1;
      for (var j0 = 0; j0 < m; j0++) {
        if (R.labels[k][j0] !== t) continue;
        if (found >= 0) { found = -1; break; }
        found = j0;
      }
      if (found >= 0) return found;
    }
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
  var px = new Float64Array(n), py = new Float64Array(n);  // the points' centres, NaN where not drawn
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

  // A round step (1, 2 or 5 times a power of ten) near a size.
  function niceStep(size) {
    var power = Math.pow(10, Math.floor(Math.log10(Math.max(size, 1))));
    var k = size / power;
    return Math.max(1, (k >= 5 ? 5 : k >= 2 ? 2 : 1) * power);
  }

  function rankX(rank) { return left + (rank - 0.5) / Math.max(n, 1) * (width - left - 30); }

  // ------------------------------------------------------------ zoom

  // The part of the picture in view: a box of the whole's proportions, of
  // 1 / zoom its size. Points, rings and words keep about their size on the
  // screen as it grows, so that crowded points come apart.
  var view = { zoom: 1, x: 0, y: 0 };
  var MAX_ZOOM = 40;

  function applyView() {
    var w = width / view.zoom, h = height / view.zoom;
    view.x = Math.min(Math.max(view.x, 0), width - w);
    view.y = Math.min(Math.max(view.y, 0), height - h);
    picture.setAttribute("viewBox", view.x.toFixed(2) + " " + view.y.toFixed(2) + " " + w.toFixed(2) + " " + h.toFixed(2));
    picture.style.setProperty("--zoom", String(view.zoom));
    picture.style.setProperty("--zs", Math.sqrt(view.zoom).toFixed(4));
    picture.classList.toggle("zoomed", view.zoom > 1.001);
    var r = radius().toFixed(2);
    for (var i = 0; i < points.length; i++) points[i].setAttribute("r", r);
    picture.style.setProperty("--outline", (0.28 * radius()).toFixed(2) + "px");
    var rings = layers.rings ? layers.rings.childNodes : [];
    for (var k = 0; k < rings.length; k++) rings[k].setAttribute("r", (radius() + 5 / Math.sqrt(view.zoom)).toFixed(2));
    if (layers.glyphs) drawGlyphs();
    if (layers.cut) drawCut();
    if (layers.focus) drawFocus();
  }

  function radius() { return dot / Math.sqrt(view.zoom); }

  // Zooms by factor about the picture's point (ux, uy), which stays put.
  function zoomAt(factor, ux, uy) {
    var zoom = Math.min(MAX_ZOOM, Math.max(1, view.zoom * factor));
    if (ux === undefined) {
      ux = view.x + width / view.zoom / 2;
      uy = view.y + height / view.zoom / 2;
    }
    var keep = view.zoom / zoom;
    view.x = ux - (ux - view.x) * keep;
    view.y = uy - (uy - view.y) * keep;
    view.zoom = zoom;
    applyView();
  }

  // Moves the view by a share of its size.
  function pan(dx, dy) {
    view.x += dx * width / view.zoom;
    view.y += dy * height / view.zoom;
    applyView();
  }

  function resetView() {
    view.zoom = 1;
    view.x = 0;
    view.y = 0;
    applyView();
  }

  // A place on the screen in the picture's units.
  function toPicture(clientX, clientY) {
    var ctm = picture.getScreenCTM();
    if (!ctm) return null;
    var p = new DOMPoint(clientX, clientY).matrixTransform(ctm.inverse());
    return { x: p.x, y: p.y, scale: ctm.a };
  }

  // The legislator whose shown point is nearest a place on the screen, when
  // one lies within reach: 12 pixels, or his point's radius where that is
  // larger, so that where points crowd every one is a 24-pixel target.
  function nearest(clientX, clientY) {
    var at = toPicture(clientX, clientY);
    if (!at || !(at.scale > 0)) return -1;
    var reach = Math.max(12 / at.scale, radius() + 1), best = -1, bestDistance = Infinity;
    for (var i = 0; i < n; i++) {
      if (!shown(i) || isNaN(px[i])) continue;
      var dx = px[i] - at.x, dy = py[i] - at.y;
      var d = dx * dx + dy * dy;
      if (d < bestDistance) { bestDistance = d; best = i; }
    }
    return best >= 0 && Math.sqrt(bestDistance) <= reach ? best : -1;
  }

  function buildPicture() {
    while (picture.firstChild) picture.removeChild(picture.firstChild);
    if (flat) {
      // Lanes as tall as a picture of some 450 units allows, so that the
      // points of a lane spread out.
      laneHeight = Math.max(56, Math.min(120, 380 / lanes()));
      height = laneTop + lanes() * laneHeight + 80;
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
      // Ticks of the ranks at round steps, 1 and the last among them.
      var bottom = laneTop + lanes() * laneHeight, ticks = [1], unit = niceStep(n / 8);
      for (var r = unit; r < n; r += unit) if (r - 1 > unit / 3 && n - r > unit / 3) ticks.push(r);
      if (n > 1) ticks.push(n);
      ticks.forEach(function (r) {
        frame.appendChild(svgElement("line", { class: "tick", x1: rankX(r), x2: rankX(r), y1: bottom, y2: bottom + 8 }));
        var t = svgElement("text", { class: "tick-label", x: rankX(r), y: bottom + 30, "text-anchor": "middle" });
        t.textContent = String(r);
        frame.appendChild(t);
      });
      var axis = svgElement("text", { class: "axis-label", x: left, y: height - 8 });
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
    ["side", "cut", "spread", "points", "glyphs", "rings", "names", "focus"].forEach(function (name) {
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
    drawNames();
    drawIntervals();
    applyView();
  }

  // With a roll call chosen a point's fill is its vote: its group is then
  // told by a mark inside it as well as by its outline (a colour-blind
  // reader cannot rely on the outline's colour), the first group none, the
  // others a bar, a cross, ... in the colour that stands out on the vote's.
  var GLYPHS = ["", "\u2212", "+", "\u00d7", "|", "\u2022", "/"];
  function glyphOf(g) { return g === G.other || g >= GLYPHS.length ? "" : GLYPHS[g]; }
  function glyphPath(g, x, y, r) {
    var a = 0.62 * r, d = 0.44 * r, f = function (v) { return v.toFixed(1); };
    switch (glyphOf(g)) {
      case "\u2212": return "M" + f(x - a) + "," + f(y) + "H" + f(x + a);
      case "+": return "M" + f(x - a) + "," + f(y) + "H" + f(x + a) + "M" + f(x) + "," + f(y - a) + "V" + f(y + a);
      case "\u00d7": return "M" + f(x - d) + "," + f(y - d) + "L" + f(x + d) + "," + f(y + d) + "M" + f(x - d) + "," +
                         f(y + d) + "L" + f(x + d) + "," + f(y - d);
      case "|": return "M" + f(x) + "," + f(y - a) + "V" + f(y + a);
      case "\u2022": return "M" + f(x - 0.01) + "," + f(y) + "H" + f(x + 0.01);
      case "/": return "M" + f(x - d) + "," + f(y + d) + "L" + f(x + d) + "," + f(y - d);
    }
    return "";
  }
  function drawGlyphs() {
    var layer = layers.glyphs;
    while (layer.firstChild) layer.removeChild(layer.firstChild);
    if (state.rc < 0 || !votes || G.names.length < 2) return;
    // One path per kind of mark and the colour under it.
    var paths = {}, r = radius();
    for (var i = 0; i < n; i++) {
      var g = L.group[i];
      if (!glyphOf(g) || state.hidden.has(g) || isNaN(px[i])) continue;
      var v = vote(state.rc, i);
      if (v === NOT_MEMBER) continue;
      var tone = v === YEA || v === YEA_WRONG ? "light" : "dark";
      paths[tone] = (paths[tone] || "") + glyphPath(g, px[i], py[i], r);
    }
    for (var tone in paths)
      layer.appendChild(svgElement("path", { class: "glyph " + tone, d: paths[tone],
                                             "stroke-width": (0.3 * r).toFixed(2) }));
  }

  // Everyone's bootstrap intervals at once, when asked for: a bar along
  // the ranks in one dimension, a cross in more.
  var allIntervals = false;
  function drawIntervals() {
    var g = layers.spread, iv = L.intervals;
    while (g.firstChild) g.removeChild(g.firstChild);
    if (!allIntervals || !iv) return;
    var fragment = document.createDocumentFragment();
    for (var i = 0; i < n; i++) {
      if (!iv.known[i] || !shown(i)) continue;
      var p = place(i);
      if (!p) continue;
      var colour = G.colours[L.group[i]];
      if (flat) {
        if (iv.rankLo[i] !== null && iv.rankHi[i] !== null)
          fragment.appendChild(svgElement("line", { class: "all-interval", stroke: colour, x1: rankX(iv.rankLo[i]),
                                                    x2: rankX(iv.rankHi[i]), y1: p[1], y2: p[1] }));
        continue;
      }
      var a = state.plot[0], b = state.plot[1];
      if (iv.lo[i * D + a] !== null && iv.hi[i * D + a] !== null)
        fragment.appendChild(svgElement("line", { class: "all-interval", stroke: colour, x1: toX(iv.lo[i * D + a]),
                                                  x2: toX(iv.hi[i * D + a]), y1: p[1], y2: p[1] }));
      if (iv.lo[i * D + b] !== null && iv.hi[i * D + b] !== null)
        fragment.appendChild(svgElement("line", { class: "all-interval", stroke: colour, y1: toY(iv.lo[i * D + b]),
                                                  y2: toY(iv.hi[i * D + b]), x1: p[0], x2: p[0] }));
    }
    g.appendChild(fragment);
  }

  // In a small chamber (a court, a committee) every point has its name.
  var SMALL = 25;
  function drawNames() {
    var g = layers.names;
    while (g.firstChild) g.removeChild(g.firstChild);
    if (n > SMALL) return;
    // Each name beside its point, on the first side (right, left, a line
    // or two up or down) where it meets no point and no name placed before
    // it; one that finds none is left out (the tip and the panel still name
    // him).
    var placed = [];  // the names placed, and every point: a name covers neither
    var order = [];
    for (var i = 0; i < n; i++) {
      var at = place(i);
      if (!at) continue;
      order.push(i);
      placed.push({ x: at[0] - dot, y: at[1] - dot, width: 2 * dot, height: 2 * dot });
    }
    order.sort(function (a, b) { return place(a)[1] - place(b)[1]; });
    order.forEach(function (i) {
      var p = place(i);
      var t = svgElement("text", { class: "pt-name", "data-i": i });
      t.textContent = L.name[i];
      g.appendChild(t);
      var line = 22, tries = [[1, 0], [-1, 0], [1, -line], [-1, -line], [1, line], [-1, line], [1, -2 * line],
                              [-1, -2 * line], [1, 2 * line], [-1, 2 * line]];
      for (var k = 0; k < tries.length; k++) {
        var right = tries[k][0] > 0;
        t.setAttribute("x", (p[0] + (right ? 1 : -1) * (dot + 4)).toFixed(1));
        t.setAttribute("y", (p[1] + 7 + tries[k][1]).toFixed(1));
        t.setAttribute("text-anchor", right ? "start" : "end");
        var b = t.getBBox();
        var inside = b.x >= 0 && b.x + b.width <= width && b.y >= 0 && b.y + b.height <= height;
        var clear = inside && placed.every(function (o) {
          return b.x + b.width < o.x || o.x + o.width < b.x || b.y + b.height < o.y || o.y + o.height < b.y;
        });
        if (clear) {
          placed.push({ x: b.x, y: b.y, width: b.width, height: b.height });
          return;
        }
      }
      g.removeChild(t);
    });
  }

  function placePoints() {
    for (var i = 0; i < n; i++) {
      var p = place(i);
      px[i] = p ? Number(p[0].toFixed(1)) : NaN;
      py[i] = p ? Number(p[1].toFixed(1)) : NaN;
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
                                                          r: (radius() + 5 / Math.sqrt(view.zoom)).toFixed(2), "data-i": i }));
        }
      }
      c.setAttribute("class", hidden ? "pt off" : "pt");
    }
    drawGlyphs();
    var names = layers.names.childNodes;
    for (var k = 0; k < names.length; k++)
      names[k].style.display = state.hidden.has(L.group[Number(names[k].getAttribute("data-i"))]) ? "none" : "";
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
    var ux = dx / length, uy = dy / length, head = 16 / view.zoom, half = 8 / view.zoom;
    var bx = x2 - ux * head, by = y2 - uy * head;
    layers.cut.appendChild(svgElement("line", { class: "arrow", x1: x1, y1: y1, x2: bx, y2: by }));
    layers.cut.appendChild(svgElement("path", { class: "arrowhead", d: "M" + x2.toFixed(1) + "," + y2.toFixed(1) +
      " L" + (bx - uy * half).toFixed(1) + "," + (by + ux * half).toFixed(1) +
      " L" + (bx + uy * half).toFixed(1) + "," + (by - ux * half).toFixed(1) + " Z" }));
  }

  function drawFocus() {
    var g = layers.focus;
    while (g.firstChild) g.removeChild(g.firstChild);
    if (state.other >= 0 && state.other !== state.leg) mark(state.other, "compare");
    if (state.leg >= 0) mark(state.leg, "focus");
  }

  // The chosen legislator (and the one he is compared with): a cross of
  // hairs through his point in a double ring, not a ring like those of
  // the misclassified, his intervals, and his name clear of both.
  function mark(i, kind) {
    var g = layers.focus, p = place(i);
    if (!p) return;
    var s = 1 / Math.sqrt(view.zoom), t = 1 / view.zoom, r = radius();
    var iv = L.intervals, bar = null;
    if (iv && iv.known[i] && kind === "focus") {
      if (flat) {
        if (iv.rankLo[i] !== null && iv.rankHi[i] !== null)
          bar = g.appendChild(svgElement("line", { class: "interval", x1: rankX(iv.rankLo[i]), x2: rankX(iv.rankHi[i]),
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
    var ring = r + 8 * s, reach = r + 20 * s;
    g.appendChild(svgElement("circle", { class: kind + "-halo", cx: p[0], cy: p[1], r: ring }));
    g.appendChild(svgElement("circle", { class: kind, cx: p[0], cy: p[1], r: ring }));
    [[1, 0], [-1, 0], [0, 1], [0, -1]].forEach(function (d) {
      g.appendChild(svgElement("line", { class: kind + "-hair", x1: p[0] + d[0] * ring, y1: p[1] + d[1] * ring,
                                         x2: p[0] + d[0] * reach, y2: p[1] + d[1] * reach }));
    });
    // The room in view, in the picture's units.
    var x0 = view.x, x1 = view.x + width / view.zoom, y0 = view.y, y1 = view.y + height / view.zoom;
    var gap = reach + 4 * s, edge = 4 * s;
    var right = p[0] < x0 + (x1 - x0) * 0.62;
    var label = svgElement("text", { class: kind + "-label", x: p[0] + (right ? gap : -gap),
                                     y: Math.max(p[1] - 16 * t, y0 + 26 * t), "text-anchor": right ? "start" : "end" });
    label.textContent = L.name[i];
    g.appendChild(label);
    // The guess by position fails for long names on a narrow screen, where
    // the text is large: put the name on the side of the point where it fits.
    var box = label.getBBox();
    if (right && box.width > 0 && box.x + box.width > x1 - edge && p[0] - gap - box.width >= x0 + edge) {
      label.setAttribute("x", p[0] - gap);
      label.setAttribute("text-anchor", "end");
    } else if (!right && box.width > 0 && box.x < x0 + edge && p[0] + gap + box.width <= x1 - edge) {
      label.setAttribute("x", p[0] + gap);
      label.setAttribute("text-anchor", "start");
    }
    // A name that fits on neither side is cut, with an ellipsis, to the room
    // on the wider one: no name runs off the picture.
    box = label.getBBox();
    if (box.width > 0 && (box.x < x0 + edge || box.x + box.width > x1 - edge)) {
      var toRight = x1 - p[0] >= p[0] - x0;
      var room = (toRight ? x1 - p[0] : p[0] - x0) - gap - edge;
      label.setAttribute("x", p[0] + (toRight ? gap : -gap));
      label.setAttribute("text-anchor", toRight ? "start" : "end");
      fitText(label, L.name[i], room);
    }
    // Clear of his interval's bar: above it, or below where there is no
    // room above.
    box = label.getBBox();
    var clear = (bar ? 3 : 0) * s + 2 * s;
    if (bar && box.height > 0 && box.y + box.height > p[1] - clear && box.y < p[1] + clear) {
      var up = p[1] - clear - (box.y + box.height);
      if (box.y + up >= y0 + 2 * s) label.setAttribute("y", Number(label.getAttribute("y")) + up);
      else label.setAttribute("y", Number(label.getAttribute("y")) + (p[1] + clear + 2 * s - box.y));
    }
    // And inside the picture from top to bottom (a point near the top edge,
    // the large text of a phone).
    box = label.getBBox();
    if (box.height > 0 && box.y < y0 + 2 * s) label.setAttribute("y", Number(label.getAttribute("y")) + y0 + 2 * s - box.y);
    else if (box.height > 0 && box.y + box.height > y1 - 2 * s)
      label.setAttribute("y", Number(label.getAttribute("y")) - (box.y + box.height - y1 + 2 * s));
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
      if (state.rc >= 0 && votes && G.names.length > 1)
        button.appendChild(element("span", { class: "glyph-key", title: "the mark inside its points" },
                                   glyphOf(g) || "\u25cb"));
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
      if (data.fitted) {
        var ring = element("span", { class: "key" });
        var r = element("span", { class: "swatch" });
        r.style.borderColor = "#111";
        ring.appendChild(r);
        ring.appendChild(document.createTextNode("misclassified"));
        legend.appendChild(ring);
        legend.appendChild(element("span", { class: "key" }, "shaded: the yea side"));
      }
    }
    var filter = $("group-filter");
    if (filter) {
      var only = onlyGroup();
      filter.value = state.hidden.size === 0 ? "all" : only >= 0 ? String(only) : "some";
    }
  }

  // The one group shown, or -1.
  function onlyGroup() {
    if (state.hidden.size !== G.names.length - 1) return -1;
    for (var g = 0; g < G.names.length; g++) if (!state.hidden.has(g)) return g;
    return -1;
  }

  // Groups hidden and shown: the points, the legislator table, the panel's
  // counts and lists all follow.
  function groupsChanged() {
    buildLegend();
    paint();
    drawIntervals();
    if (legislatorTable) legislatorTable.refilter();
    renderPanel();
    writeHash();
  }

  function toggleGroup(g) {
    if (state.hidden.has(g)) state.hidden.delete(g); else state.hidden.add(g);
    groupsChanged();
  }

  function showOnly(g) {
    state.hidden = new Set();
    if (g >= 0) for (var k = 0; k < G.names.length; k++) if (k !== g) state.hidden.add(k);
    groupsChanged();
  }

  function buildGroupFilter() {
    var filter = $("group-filter");
    filter.appendChild(element("option", { value: "all" }, "all groups"));
    for (var g = 0; g < G.names.length; g++)
      filter.appendChild(element("option", { value: String(g) }, "only " + groupName(g) + " (" + G.counts[g] + ")"));
    filter.appendChild(element("option", { value: "some", hidden: "", disabled: "" }, "some groups"));
    filter.addEventListener("change", function () { showOnly(filter.value === "all" ? -1 : Number(filter.value)); });
    if (G.names.length < 2) filter.closest("label").hidden = true;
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

  // A list of links, the first few hundred at once and the rest on asking
  // (a legislator of a large run can part from another on thousands).
  var LIST_AT_ONCE = 300;
  function linkList(items, label, choose) {
    var ul = element("ul", { class: "list" });
    function add(from, to) {
      for (var t = from; t < to; t++) {
        (function (k) {
          var li = element("li");
          var b = element("button", { type: "button", class: "link" }, label(k));
          b.addEventListener("click", function () { choose(k); });
          li.appendChild(b);
          ul.appendChild(li);
        })(items[t]);
      }
    }
    add(0, Math.min(items.length, LIST_AT_ONCE));
    if (items.length > LIST_AT_ONCE) {
      var more = element("li", { class: "more" });
      var b = element("button", { type: "button" }, "show all " + items.length);
      b.addEventListener("click", function () {
        more.remove();
        add(LIST_AT_ONCE, items.length);
      });
      more.appendChild(b);
      ul.appendChild(more);
    }
    return ul;
  }

  function misclassifiedOn(j) {
    var out = [];
    for (var i = 0; i < n; i++) if (wrong(vote(j, i)) && shown(i)) out.push(i);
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
    R.labelColumns.forEach(function (c, k) { if (R.labels[k][j] !== "" && c !== "label") rows.push([c, R.labels[k][j]]); });
    rows.push(["Yeas", String(R.yeas[j])], ["Nays", String(R.nays[j])],
              votes ? ["Not voting", String(counts[NOT_VOTING])] : null,
              ["Margin", percent(margin(j)) + " (the smaller side's share)"]);
    if (votes && state.hidden.size > 0) {
      // The votes of the groups shown.
      var among = [0, 0, 0, 0, 0, 0];
      for (var i2 = 0; i2 < n; i2++) if (shown(i2)) among[vote(j, i2)]++;
      rows.push(["Among " + shownGroups(), (among[YEA] + among[YEA_WRONG]) + " yea, " + (among[NAY] + among[NAY_WRONG]) +
                 " nay, " + among[NOT_VOTING] + " not voting" +
                 (data.fitted ? ", " + (among[YEA_WRONG] + among[NAY_WRONG]) + " misclassified" : "")]);
    }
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
      s.appendChild(element("h3", null, "Misclassified (" + wrongs.length + ", ringed" +
                            (state.hidden.size > 0 ? ", among " + shownGroups() : "") + ")"));
      if (wrongs.length !== R.errors[j] && state.hidden.size === 0)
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
    var compare = element("button", { type: "button", id: "compare" },
                          comparing ? "choose the other legislator\u2026 (cancel)" : "compare with\u2026");
    compare.setAttribute("aria-pressed", comparing ? "true" : "false");
    compare.addEventListener("click", function () {
      comparing = !comparing;
      renderPanel();
      if (comparing) $("find").focus();
    });
    s.appendChild(compare);
    if (votes && data.fitted) {
      var list = misclassifiedOf(i);
      s.appendChild(element("h3", null, "Misclassified on " + list.length + " roll call" + (list.length === 1 ? "" : "s")));
      if (list.length !== L.errors[i])
        s.appendChild(element("p", { class: "note differs" }, "The result file counts " + L.errors[i] + "; see the notes under Fit."));
      s.appendChild(linkList(list, function (j) { return R.label[j]; }, function (j) { selectRollCall(j); }));
    }
    return s;
  }

  function shownGroups() {
    var names = [];
    for (var g = 0; g < G.names.length; g++) if (!state.hidden.has(g)) names.push(groupName(g));
    return names.length ? names.join(", ") : "no group";
  }

  // Two legislators' votes side by side: where both voted, how often they
  // agree, and the roll calls where they part.
  var comparing = false;
  function compareSection(a, b) {
    var s = element("section", { id: "panel-compare" });
    s.appendChild(element("h3", null, L.name[a] + " and " + L.name[b]));
    if (!votes) return s;
    var both = 0, parted = [];
    for (var j = 0; j < m; j++) {
      var x = side(vote(j, a)), y = side(vote(j, b));
      if (x === 0 || y === 0) continue;
      both++;
      if (x !== y) parted.push(j);
    }
    s.appendChild(definitions([["Both voted", String(both) + " roll call" + (both === 1 ? "" : "s")],
                               ["Agree", String(both - parted.length) + (both ? " (" + percent((both - parted.length) / both) + ")" : "")],
                               ["Part", String(parted.length)]]));
    s.appendChild(element("h3", null, "Where they part (" + parted.length + ")"));
    s.appendChild(linkList(parted, function (j) {
      return R.label[j] + ": " + (side(vote(j, a)) === 1 ? "yea" : "nay") + " / " + (side(vote(j, b)) === 1 ? "yea" : "nay");
    }, function (j) { selectRollCall(j); }));
    var stop = element("button", { type: "button" }, "stop comparing");
    stop.addEventListener("click", function () { state.other = -1; drawFocus(); renderPanel(); writeHash(); });
    s.appendChild(stop);
    return s;
  }

  function side(v) { return v === YEA || v === YEA_WRONG ? 1 : v === NAY || v === NAY_WRONG ? 2 : 0; }

  // The line announced for a choice: what it is and its counts.
  function summary() {
    var parts = [];
    if (state.rc >= 0) {
      var j = state.rc;
      parts.push(rollCallTitle(j) + ": " + R.yeas[j] + " yeas, " + R.nays[j] + " nays" +
                 (data.fitted ? ", " + R.errors[j] + " misclassified" : ""));
    }
    if (state.leg >= 0) {
      var i = state.leg;
      parts.push(L.name[i] + (data.members ? " (" + groupName(L.group[i]) + ")" : "") +
                 (data.fitted ? ", " + L.errors[i] + " errors in " + L.votes[i] + " votes" : ""));
    }
    if (state.other >= 0 && state.leg >= 0) parts.push("compared with " + L.name[state.other]);
    return parts.join("; ");
  }

  function renderPanel() {
    var panel = $("panel-body");
    var said = summary();
    if ($("announce").textContent !== said) $("announce").textContent = said;
    while (panel.firstChild) panel.removeChild(panel.firstChild);
    [loadNote, hashNote].forEach(function (note) { if (note) panel.appendChild(element("p", { class: "notice" }, note)); });
    if (state.rc < 0 && state.leg < 0) {
      panel.appendChild(element("p", { class: "hint" },
        "Choose a roll call in its table below, by its label in the search box, or with \u2190 and \u2192; " +
        "click a point or search a name to choose a legislator. Zoom with the wheel, + and \u2212, or two fingers."));
      if (!data.members)
        panel.appendChild(element("p", { class: "note" }, "The run has no members.csv: the legislators are one group, " +
                                  "named as in the vote file (velk-import writes members.csv with their parties)."));
      var rows = [["Legislators", String(n)], ["Roll calls", String(m)]];
      if (data.fitted && data.fit.known)
        rows.push(["Correct", percent(data.fit.correct)], ["APRE", fixed(data.fit.apre, 3)],
                  ["Errors", data.fit.errors + " of " + data.fit.votes + " votes"]);
      panel.appendChild(definitions(rows));
      return;
    }
    if (state.rc >= 0) panel.appendChild(rollCallSection(state.rc));
    if (state.leg >= 0) panel.appendChild(legislatorSection(state.leg));
    if (state.leg >= 0 && state.other >= 0 && state.other !== state.leg)
      panel.appendChild(compareSection(state.leg, state.other));
  }

  // ------------------------------------------------------------ tables

  // A sortable, searchable table of items 0 .. count - 1. Only the rows in
  // and near the table's scroll box are in the page (a run can have tens of
  // thousands of roll calls, whose rows a browser takes seconds to lay
  // out): the rest stand in as two spacers of the height they would take.
  // Columns have widths of their own longest text, so they stay put; those
  // marked extra (and on a phone those not marked phone) wait behind the
  // "more columns" toggle. One row at a time takes the keyboard's focus:
  // Tab reaches it, the arrow keys move it, Enter or Space chooses it.
  //
  // options: id, count, columns, searchKey(i), counter, noun, choose(i),
  //          filter(i) (items the table may show), groupOf(text) (a search
  //          that names a group: the items it keeps, or null), file (the
  //          download's name)
  function Table(options) {
    var self = this;
    this.options = options;
    this.table = $(options.id);
    this.box = this.table.closest(".scroll");
    this.all = options.columns;
    this.count = options.count;
    this.order = [];  // every item, in the order sorted
    for (var i = 0; i < this.count; i++) this.order.push(i);
    this.view = this.order;  // those the search leaves, in that order
    this.query = "";
    this.limit = null;  // items shown alone (the closest votes), in their order
    this.selected = -1;
    this.focusP = 0;  // the row that takes the focus, by its place in view
    this.rowHeight = 0;
    this.first = -1;
    this.last = -1;
    this.more = false;
    this.sortedBy = null;
    this.ascending = true;
    // The longest text of each column, worked out once.
    this.all.forEach(function (col) {
      var longest = col.title.length + 2;
      for (var i = 0; i < self.count; i++) longest = Math.max(longest, col.text(i).length);
      col.longest = longest;
    });
    var toggle = $(options.id.replace("-table", "-more"));
    toggle.addEventListener("click", function () {
      self.more = !self.more;
      toggle.textContent = self.more ? "fewer columns" : "more columns";
      toggle.setAttribute("aria-expanded", self.more ? "true" : "false");
      self.layout();
    });
    $(options.id.replace("-table", "-download")).addEventListener("click", function () { self.download(); });
    this.phone = window.matchMedia("(max-width: 600px)");
    this.layout();
    var body = this.table.tBodies[0];
    body.addEventListener("click", function (e) {
      var tr = e.target.closest("tr");
      if (tr && tr.dataset.i !== undefined) {
        self.focusP = Number(tr.dataset.p);
        options.choose(Number(tr.dataset.i));
      }
    });
    body.addEventListener("keydown", function (e) {
      var tr = e.target.closest("tr");
      if (!tr || tr.dataset.i === undefined || e.altKey || e.ctrlKey || e.metaKey) return;
      var p = Number(tr.dataset.p), page = Math.max(1, Math.floor(self.box.clientHeight / (self.rowHeight || 25)) - 1);
      var to = { ArrowDown: p + 1, ArrowUp: p - 1, PageDown: p + page, PageUp: p - page, Home: 0,
                 End: self.view.length - 1 }[e.key];
      if (to !== undefined) {
        e.preventDefault();
        self.focusRow(Math.max(0, Math.min(self.view.length - 1, to)));
      } else if (e.key === "Enter" || e.key === " ") {
        e.preventDefault();
        options.choose(Number(tr.dataset.i));
        self.focusRow(p);
      }
    });
    var pending = false;
    this.box.addEventListener("scroll", function () {
      if (pending) return;
      pending = true;
      requestAnimationFrame(function () { pending = false; self.render(false); });
    });
    window.addEventListener("resize", function () { self.render(true); });
    this.phone.addEventListener("change", function () { self.layout(); });
  }

  // The columns shown, their widths and headings.
  Table.prototype.layout = function () {
    var self = this, phone = this.phone.matches;
    this.columns = this.all.filter(function (col) { return self.more || !(col.extra || (phone && !col.phone)); });
    var old = this.table.querySelector("colgroup");
    if (old) old.remove();
    var group = element("colgroup"), total = 0;
    this.columns.forEach(function (col) {
      // Narrower on a phone, where the first columns share some 50 characters.
      col.width = phone ? Math.min(col.longest, Math.min(col.wide || 44, 14)) + (col.cell ? 3 : 1) :
                  Math.min(col.longest, col.wide || 44) + (col.cell ? 4 : 2);
      total += col.width;
      var c = element("col");
      c.style.width = col.width + "ch";
      group.appendChild(c);
    });
    this.table.insertBefore(group, this.table.firstChild);
    this.table.style.width = "max(100%, " + total + "ch)";
    var head = element("tr");
    this.columns.forEach(function (col) {
      var th = element("th", { scope: "col", tabindex: "0", title: "Sort by " + col.title, class: col.numeric ? "n" : "" },
                       col.title);
      if (col === self.sortedBy) th.setAttribute("aria-sort", self.ascending ? "ascending" : "descending");
      th.addEventListener("click", function () { self.sort(col); });
      th.addEventListener("keydown", function (e) {
        if (e.key === "Enter" || e.key === " ") { e.preventDefault(); self.sort(col); }
      });
      head.appendChild(th);
    });
    this.table.tHead.replaceChildren(head);
    this.render(true);
  };

  Table.prototype.row = function (i, p) {
    var tr = document.createElement("tr");
    tr.dataset.i = i;
    tr.dataset.p = p;
    tr.tabIndex = p === this.focusP ? 0 : -1;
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
    var focused = body.contains(document.activeElement);
    if (first > 0) fragment.appendChild(spacer(this.columns.length, first * height));
    for (var p = first; p < last; p++) fragment.appendChild(this.row(view[p], p));
    if (last < view.length) fragment.appendChild(spacer(this.columns.length, (view.length - last) * height));
    body.replaceChildren(fragment);
    if (focused) {
      var again = body.querySelector('tr[data-p="' + this.focusP + '"]');
      if (again) again.focus({ preventScroll: true });
    }
    if (!this.rowHeight && last > first) {
      // The height of a row as the browser lays it out, once it has one.
      var measured = body.querySelector("tr[data-i]").getBoundingClientRect().height;
      if (measured > 0) {
        this.rowHeight = measured;
        this.render(true);
      }
    }
  };

  // Moves the keyboard's row to place p of the view, in sight.
  Table.prototype.focusRow = function (p) {
    if (p < 0 || p >= this.view.length) return;
    this.focusP = p;
    this.revealAt(p);
    this.render(true);
    var tr = this.table.tBodies[0].querySelector('tr[data-p="' + p + '"]');
    if (tr) tr.focus({ preventScroll: true });
  };

  Table.prototype.search = function (text) {
    this.query = text.trim().toLowerCase();
    if (this.query !== "") this.limit = null;
    this.refilter();
  };

  // The items of the order the filter and the search leave.
  Table.prototype.refilter = function () {
    var q = this.query, key = this.options.searchKey, filter = this.options.filter;
    var group = this.options.groupOf ? this.options.groupOf(q) : null;
    var base = this.limit || this.order;
    this.view = q === "" && !filter ? base : base.filter(function (i) {
      if (filter && !filter(i)) return false;
      if (q === "") return true;
      return group ? group(i) : key(i).indexOf(q) >= 0;
    });
    var text = this.view.length + " of " + this.count + " " + this.options.noun;
    if (this.limit) text = this.view.length + " closest of " + this.count + " " + this.options.noun;
    $(this.options.counter).textContent = text;
    this.focusP = Math.min(this.focusP, Math.max(0, this.view.length - 1));
    this.box.scrollTop = 0;
    this.render(true);
  };

  // Sorts by a column: the other way on a second click, or as asked.
  Table.prototype.sort = function (col, ascending) {
    if (ascending === undefined) ascending = !(this.sortedBy === col && this.ascending);
    this.sortedBy = col;
    this.ascending = ascending;
    this.limit = null;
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
    for (var c = 0; c < cells.length; c++) {
      cells[c].removeAttribute("aria-sort");
      if (this.columns[c] === col) cells[c].setAttribute("aria-sort", ascending ? "ascending" : "descending");
    }
    var selected = this.selected;
    this.refilter();
    if (selected >= 0) this.reveal(selected);
  };

  // Shows only these items, in this order (until a search or a sort).
  Table.prototype.only = function (items) {
    this.limit = items.slice();
    this.refilter();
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
    this.revealAt(p);
  };

  Table.prototype.revealAt = function (p) {
    var height = this.rowHeight || 25, head = this.table.tHead.offsetHeight;
    var top = p * height + head, box = this.box;
    if (top < box.scrollTop + head || top + height > box.scrollTop + box.clientHeight) {
      box.scrollTop = Math.max(0, top - head - box.clientHeight / 3);
      this.render(false);
    }
  };

  // The rows shown, in their order, as CSV: the columns shown, under the
  // names velk-export gives them, each value as it writes it.
  Table.prototype.csv = function () {
    var cols = [this.options.key], names = new Set([this.options.key[0]]);
    var add = function (c) { if (!names.has(c[0])) { names.add(c[0]); cols.push(c); } };
    this.columns.forEach(function (col) { (col.csv || []).forEach(add); });
    (this.options.tail || []).forEach(add);
    var lines = [cols.map(function (c) { return csvField(c[0]); }).join(",")];
    this.view.forEach(function (i) {
      lines.push(cols.map(function (c) { return c[1](i); }).join(","));
    });
    return lines.join("\n") + "\n";
  };

  Table.prototype.download = function () {
    var link = $("download-link");
    if (!link) {
      link = element("a", { id: "download-link", hidden: "" });
      document.body.appendChild(link);
    }
    link.setAttribute("download", this.options.file);
    link.setAttribute("href", "data:text/csv;charset=utf-8," + encodeURIComponent(this.csv()));
    link.click();
  };

  // Numbers as velk-export writes them: the shortest text that reads back
  // as the same number, fixed or with an exponent, whichever is shorter.
  function shortest(v) {
    if (v === null || v === undefined || isNaN(v)) return "NA";
    if (v === 0) return "0";
    var e = /^(-?)(\d)(?:\.(\d+))?e([+-]\d+)$/.exec(v.toExponential());
    var sign = e[1], digits = e[2] + (e[3] || ""), exp = Number(e[4]);
    var sci = sign + e[2] + (e[3] ? "." + e[3] : "") + "e" + (exp < 0 ? "-" : "+") + (Math.abs(exp) < 10 ? "0" : "") +
              Math.abs(exp);
    var plain = exp >= digits.length - 1 ? digits + "0".repeat(exp - digits.length + 1) :
                exp >= 0 ? digits.slice(0, exp + 1) + "." + digits.slice(exp + 1) : "0." + "0".repeat(-exp - 1) + digits;
    return sci.length < sign.length + plain.length ? sci : sign + plain;
  }

  // A bootstrap value at the results' three decimals.
  function threeDecimals(v) { return v === null || v === undefined ? "NA" : shortest(Number(v.toFixed(3))); }

  function csvField(text) {
    var t = String(text);
    if (!(t !== "" && (t[0] === " " || t[t.length - 1] === " ")) && !/[,"\n\r]/.test(t)) return t;
    return '"' + t.replace(/"/g, '""') + '"';
  }

  function orNa(text) { return text === "" ? "NA" : csvField(text); }

  var legislatorTable, rollCallTable;

  function buildTables() {
    // The columns that matter first; the rest (extra) behind the toggle,
    // and on a phone only those marked phone. csv: the download's columns.
    var fitted = function (f) { return function (i) { return data.fitted ? f(i) : "NA"; }; };
    var lc = [
      { title: "Row", extra: true, numeric: true, text: function (i) { return String(i + 1); }, value: function (i) { return i; },
        csv: [["row", function (i) { return String(i + 1); }]] },
      { title: "Name", phone: true, wide: 28, text: function (i) { return L.name[i]; }, cell: function (td, i) {
          var s = element("span", { class: "swatch" });
          s.style.background = G.colours[L.group[i]];
          td.appendChild(s);
          td.appendChild(document.createTextNode(L.name[i]));
        },
        csv: [["name", function (i) { return csvField(L.field[i]); }]].concat(
          data.members ? [["full_name", function (i) { return orNa(L.name[i]); }]] : []) }
    ];
    Object.keys(L.members).forEach(function (c, k) {
      // The group's column and the next one (a state) first; ids and the
      // like behind the toggle.
      var first = c === G.column || (k < 2 && !/(^|_)(id|icpsr|bioguide)/i.test(c));
      lc.push({ title: c, extra: !first, phone: c === G.column, wide: 16, text: function (i) { return L.members[c][i]; },
                csv: [[c, function (i) { return orNa(L.members[c][i]); }]] });
    });
    var num = function (title, values, decimals, name, format) {
      return { title: title, numeric: true, value: function (i) { return values[i]; },
               text: function (i) { return decimals === undefined ? (values[i] === null ? "NA" : String(values[i])) : fixed(values[i], decimals); },
               csv: name ? [[name, format || function (i) { return shortest(values[i]); }]] : [] };
    };
    lc.push(num("Errors", L.errors, undefined, "errors", fitted(function (i) { return shortest(L.errors[i]); })),
            Object.assign(num("Votes", L.votes, undefined, "votes", fitted(function (i) { return shortest(L.votes[i]); })),
                          { extra: true }),
            num("Correct", L.correct, 3, "correct"),
            Object.assign(num(flat ? "Rank" : "Distance", L.measure, flat ? 1 : 3, flat ? "rank" : "distance"),
                          { extra: !flat, phone: flat }));
    lc[lc.length - 4].phone = true;  // the errors
    for (var k = 0; !flat && k < D; k++) {
      (function (k) {
        lc.push({ title: "Dim " + (k + 1), numeric: true, extra: k >= 2, phone: k === 0,
                  value: function (i) { return coordinate(i, k); },
                  text: function (i) { return fixed(coordinate(i, k), 3); },
                  csv: [["dim" + (k + 1), function (i) { return shortest(coordinate(i, k)); }]] });
      })(k);
    }
    var iv = L.intervals;
    if (iv) {
      if (flat) {
        lc.push(num("Rank 2.5%", iv.rankLo, 1, "rank_lo", function (i) { return threeDecimals(iv.rankLo[i]); }),
                num("Rank 97.5%", iv.rankHi, 1, "rank_hi", function (i) { return threeDecimals(iv.rankHi[i]); }));
      } else {
        // Per dimension the interval, sorted by its width (the panel gives
        // the standard error too).
        for (k = 0; k < D; k++) {
          (function (k) {
            var lo = function (i) { return iv.lo[i * D + k]; }, hi = function (i) { return iv.hi[i * D + k]; };
            lc.push({ title: "Dim " + (k + 1) + " 95%", numeric: true, extra: k >= 2,
                      value: function (i) { return lo(i) === null || hi(i) === null ? null : hi(i) - lo(i); },
                      text: function (i) { return lo(i) === null || hi(i) === null ? "NA" : fixed(lo(i), 3) + " to " + fixed(hi(i), 3); },
                      csv: [["lo" + (k + 1), function (i) { return threeDecimals(lo(i)); }],
                            ["hi" + (k + 1), function (i) { return threeDecimals(hi(i)); }]] });
          })(k);
        }
      }
    }
    searchKeys();
    legislatorTable = new Table({
      id: "legislator-table", count: n, columns: lc, searchKey: function (i) { return legislatorKeys[i]; },
      counter: "legislator-count", noun: "legislators", choose: function (i) { selectLegislator(i, true); },
      filter: function (i) { return shown(i); }, file: "legislators-shown.csv",
      key: ["input_row", function (i) { return String(L.inputRow[i]); }],
      groupOf: function (q) {
        var g = groupNamed(q);
        return g < 0 ? null : function (i) { return L.group[i] === g; };
      } });

    var rc = [
      { title: "Row", extra: true, numeric: true, text: function (j) { return String(j + 1); }, value: function (j) { return j; },
        csv: [["row", function (j) { return String(j + 1); }]] },
      Object.assign(num("Position", R.position, undefined, "position"), { extra: true }),
      { title: "Label", phone: true, text: function (j) { return R.label[j]; }, csv: [] }
    ];
    R.labelColumns.forEach(function (c, k) {
      if (c === "label") return;  // it is the label
      var numeric = R.labels[k].every(function (v) { return v === "" || !isNaN(Number(v)); });
      var wordy = /desc|question|title|motion|result/i.test(c);
      rc.push({ title: c, numeric: numeric, extra: numeric && c !== "date", wide: wordy ? 40 : 16,
                text: function (j) { return R.labels[k][j]; },
                value: numeric ? function (j) { return R.labels[k][j] === "" ? null : Number(R.labels[k][j]); } : undefined,
                csv: [] });
    });
    var side = function (j) { return R.side[j] > 0 ? "above" : R.side[j] < 0 ? "below" : "none"; };
    rc.push(Object.assign(num("Yeas", R.yeas, undefined, "yeas"), { phone: true }),
            Object.assign(num("Nays", R.nays, undefined, "nays"), { phone: true }),
            { title: "Margin", numeric: true, phone: true, value: margin, text: function (j) { return percent(margin(j)); },
              csv: [["margin", function (j) { return threeDecimals(margin(j)); }]] },
            num("Errors", R.errors, undefined, "errors", fitted(function (j) { return shortest(R.errors[j]); })),
            num("PRE", R.pre, 3, "pre", fitted(function (j) { return shortest(R.pre[j]); })));
    rc.push({ title: "Yea side", extra: true, text: side,
              csv: [["polarity", fitted(function (j) { return R.side[j] === 0 ? "NA" : String(R.side[j]); })]] });
    rc.push(Object.assign(num(flat ? "Cut rank" : "Cut", R.cut, flat ? 1 : 3, flat ? "cut_rank" : "cut",
                              fitted(function (j) { return shortest(R.cut[j]); })), { extra: true }));
    for (k = 0; !flat && k < D; k++) {
      (function (k) {
        rc.push({ title: "Normal " + (k + 1), numeric: true, extra: true, value: function (j) { return R.normal[j * D + k]; },
                  text: function (j) { return fixed(R.normal[j * D + k], 3); },
                  csv: [["normal" + (k + 1), fitted(function (j) { return shortest(R.normal[j * D + k]); })]] });
      })(k);
    }
    var labelCsv = R.labelColumns.map(function (c, k) { return [c, function (j) { return csvField(R.labels[k][j]); }]; });
    rollCallTable = new Table({
      id: "rollcall-table", count: m, columns: rc, searchKey: function (j) { return rollCallKeys[j]; },
      counter: "rollcall-count", noun: "roll calls", choose: function (j) { selectRollCall(j); },
      file: "rollcalls-shown.csv", key: ["position", function (j) { return String(R.position[j]); }],
      tail: labelCsv });
    rollCallTable.marginColumn = rc.filter(function (c) { return c.title === "Margin"; })[0];

    var ls = $("legislator-search"), rs = $("rollcall-search");
    ls.addEventListener("input", function () { legislatorTable.search(ls.value); writeHash(); });
    rs.addEventListener("input", function () { rollCallTable.search(rs.value); });
    $("rollcall-closest").addEventListener("click", function () { rollCallTable.sort(rollCallTable.marginColumn, false); });
    legislatorTable.search("");
    rollCallTable.search("");
    if (data.closest.length) rollCallTable.only(data.closest);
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
    if (comparing && state.leg >= 0 && i !== state.leg) {
      // The second of two compared.
      comparing = false;
      state.other = i;
      drawFocus();
      renderPanel();
      writeHash();
      return;
    }
    comparing = false;
    state.leg = toggle && state.leg === i ? -1 : i;
    if (state.leg < 0 || state.leg === state.other) state.other = -1;
    legislatorTable.mark(state.leg);
    drawFocus();
    renderPanel();
    writeHash();
  }

  function clearSelection() {
    state.rc = -1;
    state.leg = -1;
    state.other = -1;
    comparing = false;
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
    if (state.leg >= 0 && state.other >= 0) parts.push("compare=" + L.inputRow[state.other]);
    if (state.hidden.size > 0) {
      var only = onlyGroup();
      if (only >= 0 && only !== G.other) parts.push("group=" + encodeURIComponent(G.names[only]));
    }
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
    if (h.group !== undefined) {
      var g = groupNamed(h.group);
      if (g < 0) notes.push("This run has no group " + h.group + ".");
      state.hidden = new Set();
      for (var k = 0; g >= 0 && k < G.names.length; k++) if (k !== g) state.hidden.add(k);
      legislatorTable.refilter();
    } else if (!first && state.hidden.size > 0 && onlyGroup() >= 0) {
      state.hidden = new Set();
      legislatorTable.refilter();
    }
    var j = -1, i = -1, o = -1;
    if (h.rollcall !== undefined) {
      j = findRollCall(h.rollcall);
      if (j < 0) notes.push(screenedNote(h.rollcall) || "This run has no roll call " + h.rollcall + ".");
    } else if (first && data.openRollCall >= 0) {
      j = data.openRollCall;
    }
    if (h.legislator !== undefined) {
      i = findLegislator(h.legislator);
      if (i < 0) notes.push("No one legislator is " + h.legislator + ".");
    }
    if (h.compare !== undefined && i >= 0) {
      o = findLegislator(h.compare);
      if (o < 0) notes.push("No one legislator is " + h.compare + ".");
    }
    state.rc = j;
    state.leg = i;
    state.other = o === i ? -1 : o;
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

  // What the address's roll call was, when the run screened it out.
  function screenedNote(text) {
    var t = text.trim(), S = R.screened, k = S.label.indexOf(t);
    var p = /^position:\s*(\d+)$/i.exec(t);
    if (p) k = S.position.indexOf(Number(p[1]));
    if (k < 0) return "";
    return "Roll call " + S.label[k] + " (position " + S.position[k] + ") was screened out before the scaling as " +
           "lopsided: its minority was at most " + (100 * data.cutoff).toFixed(1) + "% of those voting.";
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
      var i = pointers.size > 1 || dragged ? -1 : nearest(e.clientX, e.clientY);
      if (i < 0) { tip.hidden = true; return; }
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

  // The mouse's wheel and two fingers zoom; a drag (one finger once zoomed)
  // moves the view. A click that did not drag chooses the nearest point.
  var pointers = new Map(), dragged = false, pinch = null;
  function gestures() {
    picture.addEventListener("wheel", function (e) {
      if (e.deltaY === 0 || (e.deltaY > 0 && view.zoom <= 1)) return;  // the page scrolls on
      var at = toPicture(e.clientX, e.clientY);
      if (!at) return;
      e.preventDefault();
      zoomAt(Math.exp(-e.deltaY * (e.deltaMode === 1 ? 0.05 : 0.002)), at.x, at.y);
    }, { passive: false });
    picture.addEventListener("pointerdown", function (e) {
      pointers.set(e.pointerId, { x: e.clientX, y: e.clientY });
      if (pointers.size === 1) dragged = false;
      if (pointers.size === 2) {
        var ps = Array.from(pointers.values());
        pinch = { distance: Math.hypot(ps[0].x - ps[1].x, ps[0].y - ps[1].y) };
        dragged = true;
      }
      if (e.pointerType !== "mouse" || view.zoom > 1) {
        try { picture.setPointerCapture(e.pointerId); } catch (ignored) { /* not a live pointer */ }
      }
    });
    picture.addEventListener("pointermove", function (e) {
      var before = pointers.get(e.pointerId);
      if (!before) return;
      if (e.pointerType === "mouse" && e.buttons === 0) { pointers.delete(e.pointerId); return; }
      var now = { x: e.clientX, y: e.clientY };
      if (pointers.size === 2 && pinch) {
        pointers.set(e.pointerId, now);
        var ps = Array.from(pointers.values());
        var distance = Math.hypot(ps[0].x - ps[1].x, ps[0].y - ps[1].y);
        var at = toPicture((ps[0].x + ps[1].x) / 2, (ps[0].y + ps[1].y) / 2);
        if (pinch.distance > 0 && at) zoomAt(distance / pinch.distance, at.x, at.y);
        pinch.distance = distance;
        return;
      }
      if (pointers.size !== 1 || view.zoom <= 1) return;
      var ctm = picture.getScreenCTM();
      if (!ctm) return;
      if (!dragged && Math.hypot(now.x - before.x, now.y - before.y) < 4) return;
      dragged = true;
      view.x -= (now.x - before.x) / ctm.a;
      view.y -= (now.y - before.y) / ctm.d;
      pointers.set(e.pointerId, now);
      applyView();
    });
    var up = function (e) {
      pointers.delete(e.pointerId);
      if (pointers.size < 2) pinch = null;
    };
    picture.addEventListener("pointerup", up);
    picture.addEventListener("pointercancel", up);
  }

  function wire() {
    picture.addEventListener("click", function (e) {
      if (dragged) { dragged = false; return; }
      var i = nearest(e.clientX, e.clientY);
      if (i >= 0) selectLegislator(i, true);
    });
    $("prev").addEventListener("click", function () { step(-1); });
    $("next").addEventListener("click", function () { step(1); });
    $("clear").addEventListener("click", clearSelection);
    $("zoom-in").addEventListener("click", function () { zoomAt(1.6); });
    $("zoom-out").addEventListener("click", function () { zoomAt(1 / 1.6); });
    $("zoom-reset").addEventListener("click", resetView);
    var every = $("all-intervals");
    if (L.intervals) {
      every.hidden = false;
      every.addEventListener("click", function () {
        allIntervals = !allIntervals;
        every.setAttribute("aria-pressed", allIntervals ? "true" : "false");
        drawIntervals();
      });
    }
    document.addEventListener("keydown", function (e) {
      if (e.defaultPrevented || e.altKey || e.ctrlKey || e.metaKey) return;
      var t = e.target;
      if (t.closest && t.closest("input, select, textarea")) return;
      var inRollCalls = t === picture || (t.closest && t.closest("#rollcalls"));
      if (e.key === "+" || e.key === "=") { e.preventDefault(); zoomAt(1.6); }
      else if (e.key === "-" || e.key === "_") { e.preventDefault(); zoomAt(1 / 1.6); }
      else if (e.key === "0") { e.preventDefault(); resetView(); }
      else if (e.shiftKey && /^Arrow/.test(e.key)) {
        e.preventDefault();
        var d = { ArrowLeft: [-0.2, 0], ArrowRight: [0.2, 0], ArrowUp: [0, -0.2], ArrowDown: [0, 0.2] }[e.key];
        pan(d[0], d[1]);
      }
      else if (e.key === "ArrowRight" || (e.key === "ArrowDown" && inRollCalls)) { e.preventDefault(); step(1); }
      else if (e.key === "ArrowLeft" || (e.key === "ArrowUp" && inRollCalls)) { e.preventDefault(); step(-1); }
      else if (e.key === "Escape") clearSelection();
    });
    window.addEventListener("hashchange", function () { applyHash(false); });
    tooltip();
    gestures();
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
    buildGroupFilter();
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
