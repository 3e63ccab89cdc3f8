// The children who play in this browser (up to 8): each one's name, picture, range and girl or
// boy, switch access settings and practice, who is playing now, and how long the record is kept. Kept in the page's localStorage as
// one small JSON value read without trusting it. Also the screen "Who is playing?" that starts
// the page for two or more children, its small button in the tools row, and the "Children"
// section of the parents' area. The game sees nothing of it: the shell gives the chosen child's
// range and girl or boy to the menu as keys.
var NubboChildren = (function () {
  'use strict';

  // The facts are the game's (family-facts.js, written from progress/ by the build).
  var STORE_KEY = NubboFacts.childrenKey;
  var MAX_CHILDREN = NubboFacts.maxChildren;
  var MAX_NAME = NubboFacts.maxName;
  var MAX_STORED = 16384;  // a bigger value was not written by this page
  // The pictures, in the order they are offered (data/art/children/<animal>.png).
  var ANIMALS = NubboFacts.animals;
  var KEEP = NubboFacts.keep;  // days, 0: until the family removes it
  var KEEP_WORDS = { '3m': '3 months', '1y': '1 year', always: 'Until I remove it' };
  // Pages before this one wrote "all" for always, and kept a child's switch settings under
  // "nubbo123.scan.<name>" and their practice in "nubbo-practice" by name: read into the child
  // once, then those go.
  var OLD_KEEP = { all: 'always' };
  var OLD_SCAN_PREFIX = NubboFacts.scanKey + '.';
  var OLD_PRACTICE_KEY = 'nubbo-practice';
  var MAX_SWITCH_WORDS = 400;  // as progress::SwitchWordsFit; the scanner checks what they mean

  var state = read();
  var pickerNode = null;
  var saveFailed = false;

  // ---- Stored state ------------------------------------------------------------------------

  function empty() { return { children: [], current: '', keep: NubboFacts.keepDefault }; }

  // Whether `name` is a name a row may carry: plain text, no blank at either end, at most 40
  // characters. Null when it is, else the reason in words.
  function nameProblem(name) {
    if (typeof name !== 'string' || name === '') return 'Type a name.';
    if (/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/.test(name)) return 'A name cannot hold control characters.';
    // As the game refuses them (ChildNameProblem): characters that turn the text around, and
    // characters that show as nothing, so that no name looks like another.
    if (/[\u202a-\u202e\u2066-\u2069\u200e\u200f\u061c]/.test(name)) {
      return 'A name cannot hold characters that change the direction of text.';
    }
    if (/[\p{Cf}\u034f\u115f\u1160\u17b4\u17b5\u2800\u3164\uffa0]/u.test(name)) {
      return 'A name cannot hold invisible characters (such as a zero-width space).';
    }
    if (/^\s|\s$/.test(name)) return 'A name cannot start or end with a space.';
    if (/[\ud800-\udbff](?![\udc00-\udfff])|(^|[^\ud800-\udbff])[\udc00-\udfff]/.test(name)) {
      return 'A name must be plain text.';
    }
    if (Array.from(name).length > MAX_NAME) return 'A name can have at most ' + MAX_NAME + ' characters.';
    return null;
  }

  // The stored value, with anything damaged or foreign in it left out.
  function read() {
    var text = null;
    try {
      text = window.localStorage.getItem(STORE_KEY);
    } catch (e) {
      text = null;
    }
    var result = empty();
    if (!text || text.length > MAX_STORED) return result;
    var value;
    try {
      value = JSON.parse(text);
    } catch (e) {
      return result;
    }
    if (!value || typeof value !== 'object') return result;
    var keep = OLD_KEEP[value.keep] || value.keep;
    if (Object.prototype.hasOwnProperty.call(KEEP, keep)) result.keep = keep;
    var old = null;  // what older pages kept beside the children, read when first needed
    (Array.isArray(value.children) ? value.children : []).forEach(function (child) {
      if (result.children.length >= MAX_CHILDREN || !child || typeof child !== 'object') return;
      if (nameProblem(child.name) || findByName(result.children, child.name)) return;
      var kept = {
        name: child.name,
        animal: ANIMALS.indexOf(child.animal) >= 0 ? child.animal : ANIMALS[0],
        range: child.range === 10 ? 10 : 20,
        gender: child.gender === 1 ? 1 : 0,
        switches: switchWords(child.switches),
        practice: practiceValue(child.practice)
      };
      if (!('switches' in child) || !('practice' in child)) {
        old = old || oldSettings();
        if (!('switches' in child)) kept.switches = switchWords(old.scan(child.name));
        if (!('practice' in child)) kept.practice = practiceValue(old.practice[child.name]);
      }
      result.children.push(kept);
    });
    if (typeof value.current === 'string' && findByName(result.children, value.current)) result.current = value.current;
    if (old) migrated(result, old);
    return result;
  }

  function switchWords(words) {
    return typeof words === 'string' && words.length <= MAX_SWITCH_WORDS ? words : '';
  }

  // { numbers, missed } as practice.js keeps it (it reads the numbers by the game's rules), or null.
  function practiceValue(value) {
    if (!value || typeof value !== 'object' || typeof value.numbers !== 'string' || value.numbers.length > 100) return null;
    return { numbers: value.numbers, missed: value.missed === true };
  }

  function storedText(key) {
    try {
      return window.localStorage.getItem(key);
    } catch (e) {
      return null;
    }
  }

  function oldSettings() {
    var practice = {};
    try {
      var value = JSON.parse(storedText(OLD_PRACTICE_KEY) || '{}');
      if (value && typeof value === 'object' && !Array.isArray(value)) practice = value;
    } catch (e) {
      practice = {};
    }
    return { practice: practice, scan: function (name) { return storedText(OLD_SCAN_PREFIX + name); } };
  }

  // The children read with their settings from the older keys: kept so at once, and once they are,
  // the older keys go (the unnamed player's practice stays where it is).
  function migrated(result, old) {
    try {
      window.localStorage.setItem(STORE_KEY, JSON.stringify(result));
      result.children.forEach(function (child) {
        window.localStorage.removeItem(OLD_SCAN_PREFIX + child.name);
        delete old.practice[child.name];
      });
      if (storedText(OLD_PRACTICE_KEY) !== null) window.localStorage.setItem(OLD_PRACTICE_KEY, JSON.stringify(old.practice));
    } catch (e) {
      // storage refused: the older keys stay, and are read again next time
    }
  }

  // What is stored now, with this page's child still playing: another tab may have added, renamed
  // or chosen since this one read it, and a change goes into that, not into a copy from before.
  function refresh() {
    if (saveFailed) return;  // storage refused: the children this page holds are all there are
    try {
      window.localStorage.getItem(STORE_KEY);
    } catch (e) {
      return;
    }
    var playing = state.current;
    state = read();
    var child = findByName(state.children, playing);
    if (child) state.current = child.name;
  }

  function save() {
    try {
      window.localStorage.setItem(STORE_KEY, JSON.stringify(state));
      saveFailed = false;
    } catch (e) {
      saveFailed = true;  // a private window: the children last until the page closes
    }
  }

  // Names differing only in case or in form ("Zoë" typed as one character or as e and a combining
  // diaeresis) would be one child to a parent reading the record: compared as the game compares
  // them (NameKey: NFD, lowercase, a final sigma as sigma).
  function nameKey(name) {
    return String(name).normalize('NFD').toLowerCase().replace(/\u03c2/g, '\u03c3');
  }

  function findByName(list, name) {
    var key = nameKey(name);
    for (var i = 0; i < list.length; i++) {
      if (list[i].name === name || nameKey(list[i].name) === key) return list[i];
    }
    return null;
  }

  function copy(child) { return child ? { name: child.name, animal: child.animal, range: child.range, gender: child.gender } : null; }

  function list() { return state.children.map(copy); }

  // The child playing now: the one chosen last, or the only one; null when none is named.
  function currentChild() {
    var child = findByName(state.children, state.current);
    if (!child && state.children.length === 1) child = state.children[0];
    return child;
  }

  // ---- The record's rows (progress-store.js) -------------------------------------------------

  // A name as the record's last field, as the game's CsvField writes it: quoted when it holds a
  // comma or a quote; a name a spreadsheet would run as a formula (=, +, -, @, a tab or a carriage
  // return first) quoted with a ' before it, and so is a name that really starts with '.
  function csvField(text) {
    var guard = /^[=+\-@\t\r']/.test(text);
    if (!guard && !/[",\r\n]/.test(text)) return text;
    return '"' + (guard ? "'" : '') + text.replace(/"/g, '""') + '"';
  }

  // The text of a field csvField wrote, its guard taken off again; null for a field it could not
  // have written.
  function parseCsvField(field) {
    if (field.charAt(0) !== '"') return /[",\r\n]/.test(field) ? null : field;
    if (!/^"(?:[^"]|"")*"$/.test(field)) return null;
    return field.slice(1, -1).replace(/""/g, '"').replace(/^'/, '');
  }

  // The five fields of a row and its child ('' for the unnamed), or null for a line that is no row.
  var ROW = /^(\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}:\d{2},[123],\d{0,2},\d{1,2},[01])(?:,(.*))?$/;
  function splitRow(line) {
    var m = ROW.exec(line);
    if (!m) return null;
    var name = parseCsvField(m[2] === undefined ? '' : m[2]);
    return name === null ? null : { fields: m[1], child: name };
  }

  // The line the game gave for an answer (its child field empty), with the playing child's name
  // as its last field. Any other line is kept as it is.
  function nameRow(line) {
    var child = currentChild();
    var row = splitRow(line);
    if (!row || !/,$/.test(line)) return line;
    return row.fields + ',' + (child ? csvField(child.name) : '');
  }

  // Rewrites the stored rows of `from` ('' the unnamed) as `to`'s, or removes them when `to` is null.
  function moveRows(from, to) {
    if (!window.NubboProgressStore) return Promise.resolve();
    return NubboProgressStore.update(function (line) {
      var row = splitRow(line);
      if (!row || row.child !== from) return line;
      return to === null ? null : row.fields + ',' + csvField(to);
    });
  }

  // The wall clock as the rows count it: seconds, local time read as UTC.
  function wallClock() {
    var fixed = window.NubboPage ? NubboPage.calendar() : -1;
    var now = fixed >= 0 ? new Date(fixed * 1000) : new Date();
    return Date.UTC(now.getFullYear(), now.getMonth(), now.getDate(), now.getHours(), now.getMinutes(),
                    now.getSeconds()) / 1000;
  }

  // Rows older than the chosen time leave the record; lines that are no rows stay.
  function dropOldRows(now) {
    var days = KEEP[state.keep];
    if (!days || !window.NubboProgressStore) return Promise.resolve();
    var oldest = now - days * 86400;
    return NubboProgressStore.update(function (line) {
      var m = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2}):(\d{2}),/.exec(line);
      if (!m || !splitRow(line)) return line;
      var time = Date.UTC(+m[1], m[2] - 1, +m[3], +m[4], +m[5], +m[6]) / 1000;
      return time < oldest ? null : line;
    });
  }

  // ---- Changes, each kept at once -------------------------------------------------------------

  // Adds a child; returns null, or what is wrong in words.
  function add(name, animal, gender) {
    refresh();
    var problem = nameProblem(name);
    if (problem) return problem;
    if (state.children.length >= MAX_CHILDREN) return 'There can be at most ' + MAX_CHILDREN + ' children.';
    var same = findByName(state.children, name);
    if (same) return 'There is already a child named ' + same.name + '.';
    var first = state.children.length === 0;
    // A new child starts with no settings of their own, whatever name a removed one had.
    state.children.push({ name: name, animal: ANIMALS.indexOf(animal) >= 0 ? animal : ANIMALS[0],
                          range: 20, gender: gender === 1 ? 1 : 0, switches: '', practice: null });
    if (first) state.current = name;
    save();
    // The answers given before anyone was named are the first child's.
    if (first) moveRows('', name).catch(function () {});
    return null;
  }

  function rename(oldName, newName) {
    refresh();
    var child = findByName(state.children, oldName);
    if (!child) return 'There is no child named ' + oldName + '.';
    var problem = nameProblem(newName);
    if (problem) return problem;
    var other = findByName(state.children, newName);
    if (other && other !== child) return 'There is already a child named ' + other.name + '.';
    var was = child.name;
    child.name = newName;
    if (state.current === was) state.current = newName;
    save();  // their switch settings and practice are theirs: they keep them
    moveRows(was, newName).catch(function () {});
    return null;
  }

  function setPicture(name, animal) {
    refresh();
    var child = findByName(state.children, name);
    if (!child || ANIMALS.indexOf(animal) < 0) return;
    child.animal = animal;
    save();
    updateButton();
  }

  // Removes a child and their answers.
  function remove(name) {
    refresh();
    var child = findByName(state.children, name);
    if (!child) return Promise.resolve();
    state.children.splice(state.children.indexOf(child), 1);
    if (state.current === child.name) state.current = state.children.length ? state.children[0].name : '';
    save();  // and their switch settings and practice with them
    updateButton();
    return moveRows(child.name, null);
  }

  // The playing child's range and girl or boy, or null when no child is named.
  function choices() {
    var child = currentChild();
    return child ? { range: child.range, gender: child.gender } : null;
  }

  // The menu's choices changed: they are the playing child's. False when no child is named.
  function saveChoices(range, gender) {
    refresh();
    var child = currentChild();
    if (!child) return false;
    child.range = range === 10 ? 10 : 20;
    child.gender = gender === 1 ? 1 : 0;
    save();
    return true;
  }

  // The switch access settings of `name`'s child ('' for none), or null when there is no such child.
  function switchesOf(name) {
    var child = findByName(state.children, name);
    return child ? child.switches : null;
  }

  // Keeps `words` as the child's switch settings; false when there is no such child, the words
  // are too long, or the browser keeps nothing (then they last for this page).
  function setSwitches(name, words) {
    refresh();
    var child = findByName(state.children, name);
    if (!child || switchWords(words) !== words) return false;
    child.switches = words;
    save();
    return !saveFailed;
  }

  // The practice of `name`'s child ({ numbers, missed }, null for none), or undefined when there
  // is no such child.
  function practiceOf(name) {
    var child = findByName(state.children, name);
    if (!child) return undefined;
    return child.practice ? { numbers: child.practice.numbers, missed: child.practice.missed } : null;
  }

  // Keeps the child's practice (null: none); false as for setSwitches.
  function setPractice(name, value) {
    refresh();
    var child = findByName(state.children, name);
    if (!child) return false;
    child.practice = value === null ? null : practiceValue(value);
    save();
    return !saveFailed;
  }

  function setKeep(value) {
    refresh();
    if (!Object.prototype.hasOwnProperty.call(KEEP, value)) return;
    state.keep = value;
    save();
  }

  // ---- Who is playing? -----------------------------------------------------------------------

  function make(tag, attributes, text) { return NubboShell.make(tag, attributes, text); }

  function picture(animal, className) {
    return make('img', { src: 'children/' + animal + '.png', alt: '', width: '40', height: '40',
                         className: className || 'child-picture' });
  }

  function pickerOpen() { return !!(pickerNode && !pickerNode.hidden); }

  function closePicker() {
    if (pickerNode) pickerNode.hidden = true;
    document.body.classList.remove('choosing-child');
  }

  function openPicker() {
    if (state.children.length < 2) return;
    if (!pickerNode) {
      pickerNode = make('div', { id: 'who', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'who-title' });
      pickerNode.appendChild(make('h2', { id: 'who-title' }, 'Who is playing?'));
      pickerNode.appendChild(make('div', { className: 'who-children' }));
      document.getElementById('app').appendChild(pickerNode);
    }
    var row = pickerNode.querySelector('.who-children');
    row.textContent = '';
    var playing = currentChild();
    state.children.forEach(function (child) {
      var choice = make('button', { type: 'button', className: 'who-child' });
      choice.appendChild(picture(child.animal, 'who-picture'));
      choice.appendChild(make('span', { className: 'who-name' }, child.name));
      choice.addEventListener('click', function () { pick(child.name); });
      row.appendChild(choice);
      if (child === playing) choice.setAttribute('data-last', '');
    });
    pickerNode.hidden = false;
    document.body.classList.add('choosing-child');
    var first = row.querySelector('[data-last]') || row.firstChild;
    if (first) first.focus({ preventScroll: true });
    if (window.NubboScan) NubboScan.refresh();  // switch access scans the children now
  }

  function pick(name) {
    var child = findByName(state.children, name);
    if (!child) return;
    state.current = child.name;
    save();
    closePicker();
    updateButton();
    NubboShell.childPicked();
  }

  // Inside a school's platform its learner plays (lms.js): no "Who is playing?".
  function lmsLearner() { return !!(window.NubboLms && NubboLms.learner()); }

  // The small button in the tools row: the playing child's picture, back to "Who is playing?".
  function updateButton() {
    var button = document.getElementById('child');
    if (!button) return;
    var child = currentChild();
    button.hidden = state.children.length < 2 || !child || lmsLearner();
    if (button.hidden) return;
    button.textContent = '';
    button.appendChild(picture(child.animal));
    button.setAttribute('aria-label', 'Who is playing? Now ' + child.name);
  }

  function setUp() {
    var tools = document.getElementById('tools');
    if (tools && !document.getElementById('child')) {
      var button = make('button', { id: 'child', type: 'button' });
      button.hidden = true;
      button.addEventListener('click', function () {
        // From an exercise the game first goes back to its menu, where the chosen child begins.
        if (window.NubboPage) NubboPage.goHome();
        openPicker();
      });
      tools.insertBefore(button, tools.firstChild);
    }
    updateButton();
    // While the children are shown, keys are for their buttons, not for the game behind them.
    window.addEventListener('keydown', function (event) {
      // (Switch access's Space and Enter choose among them: scan.js takes those.)
      if (pickerOpen() && !(window.NubboScan && NubboScan.takesKey(event))) event.stopImmediatePropagation();
    }, true);
    if (state.children.length >= 2 && !lmsLearner()) openPicker();
    // One child or none: who plays is known now; with more, "Who is playing?" is scanned with the
    // settings of the child who played last (or the device's). Asked once this script's
    // NubboChildren is set, which the switch settings' key is read through (setUp may run before).
    setTimeout(function () { NubboShell.scanFollowChild(); }, 0);
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', setUp);
  else setUp();
  // On the page's own calendar (?time=), before the game writes its first row.
  // (This deferred script may come after the program's has started: then at once.)
  if (window.NubboPage || !window.Module || !Module.preRun) dropOldRows(wallClock()).catch(function () {});
  else Module.preRun.push(function () { dropOldRows(wallClock()).catch(function () {}); });

  // ---- The parents' area: the section "Children" and the setting "Keep the record for" --------

  function animalWords(animal) { return animal.charAt(0).toUpperCase() + animal.slice(1); }

  // The pictures as buttons, one pressed; `onChoose(animal)` on a press.
  function pictureChoice(chosen, onChoose) {
    var group = make('div', { className: 'child-pictures', role: 'group', 'aria-label': 'Picture' });
    ANIMALS.forEach(function (animal) {
      var choice = make('button', { type: 'button', 'aria-label': animalWords(animal),
                                    'aria-pressed': animal === chosen ? 'true' : 'false' });
      choice.appendChild(picture(animal));
      choice.addEventListener('click', function () {
        group.querySelectorAll('button').forEach(function (other) { other.setAttribute('aria-pressed', 'false'); });
        choice.setAttribute('aria-pressed', 'true');
        onChoose(animal);
      });
      group.appendChild(choice);
    });
    return group;
  }

  function noteIn(section, text, kind) {
    var line = section.querySelector('.children-note');
    if (!line) {
      line = make('p', { className: 'children-note parents-note', role: 'status' });
      section.appendChild(line);
    }
    line.textContent = text;
    line.className = 'children-note parents-note' + (kind ? ' ' + kind : '');
  }

  // A form for a new child (`child` null) or for changing one.
  function childForm(section, child) {
    var form = make('form', { className: 'child-form', 'aria-label': child ? 'Change ' + child.name : 'A new child' });
    var id = 'child-name-' + (child ? state.children.indexOf(findByName(state.children, child.name)) : 'new');
    form.appendChild(make('label', { for: id }, 'Name'));
    var field = make('input', { type: 'text', id: id, maxlength: '80', autocomplete: 'off', spellcheck: 'false' });
    field.value = child ? child.name : '';
    form.appendChild(field);
    var animal = child ? child.animal : ANIMALS[state.children.length % ANIMALS.length];
    form.appendChild(make('span', {}, 'Picture'));
    form.appendChild(pictureChoice(animal, function (chosen) { animal = chosen; }));
    var gender = child ? child.gender : 0;
    if (!child) {
      var genders = make('fieldset', { className: 'child-gender' });
      genders.appendChild(make('legend', {}, 'Girl or boy'));
      ['Girl', 'Boy'].forEach(function (words, value) {
        var label = make('label', { className: 'parents-check' });
        var radio = make('input', { type: 'radio', name: 'child-gender', value: String(value) });
        radio.checked = value === gender;
        radio.addEventListener('change', function () { if (radio.checked) gender = value; });
        label.appendChild(radio);
        label.appendChild(document.createTextNode(' ' + words));
        genders.appendChild(label);
      });
      form.appendChild(genders);
    }
    var actions = make('p', { className: 'child-actions' });
    actions.appendChild(make('button', { type: 'submit', className: 'parents-main' }, 'Save'));
    var cancel = make('button', { type: 'button' }, 'Cancel');
    cancel.addEventListener('click', function () { showSection(section); });
    actions.appendChild(cancel);
    form.appendChild(actions);
    form.addEventListener('submit', function (event) {
      event.preventDefault();
      var name = field.value.trim();
      var problem = child ? rename(child.name, name) : add(name, animal, gender);
      if (problem) {
        noteIn(section, problem, 'error');
        field.focus();
        return;
      }
      if (child) setPicture(name, animal);
      updateButton();
      showSection(section);
      if (saveFailed) {
        noteIn(section, 'This browser keeps no settings for this page (a private window?): the children are ' +
            'forgotten when it closes.', 'error');
      }
    });
    return { form: form, field: field };
  }

  function showSection(section) {
    section.querySelectorAll(':scope > :not(h3)').forEach(function (node) { node.remove(); });
    section.appendChild(make('p', { className: 'parents-small' }, 'Each child has their own picture, ' +
        'their own choices in the menu and their own record. With two or more, the game asks "Who is ' +
        'playing?" when it starts.'));
    var items = make('ul', { className: 'children-list' });
    state.children.forEach(function (child) {
      var item = make('li', { className: 'children-item' });
      item.appendChild(picture(child.animal));
      item.appendChild(make('span', { className: 'children-name' }, child.name));
      var change = make('button', { type: 'button', 'aria-label': 'Change ' + child.name }, 'Change');
      change.addEventListener('click', function () {
        var editing = childForm(section, copy(child));
        item.replaceWith(editing.form);
        editing.field.focus();
      });
      var removeButton = make('button', { type: 'button', 'aria-label': 'Remove ' + child.name }, 'Remove');
      removeButton.addEventListener('click', function () {
        var ask = make('div', { className: 'progress-confirm', role: 'alertdialog',
                                'aria-label': 'Remove ' + child.name + '?' },
                       'Remove ' + child.name + ' and all their answers? This cannot be undone. ');
        var yes = make('button', { type: 'button' }, 'Remove');
        var no = make('button', { type: 'button' }, 'Keep');
        ask.appendChild(yes);
        ask.appendChild(no);
        item.appendChild(ask);
        no.focus();
        no.addEventListener('click', function () { ask.remove(); });
        yes.addEventListener('click', function () {
          remove(child.name).then(function () { showSection(section); }, function () {
            showSection(section);
            noteIn(section, 'The child was removed, but the browser refused to change the record.', 'error');
          });
        });
      });
      item.appendChild(change);
      item.appendChild(removeButton);
      items.appendChild(item);
    });
    section.appendChild(items);
    if (state.children.length < MAX_CHILDREN) {
      var addButton = make('button', { type: 'button', id: 'children-add', className: 'parents-main' }, 'Add a child');
      addButton.addEventListener('click', function () {
        var adding = childForm(section, null);
        addButton.replaceWith(adding.form);
        adding.field.focus();
      });
      section.appendChild(addButton);
    } else {
      section.appendChild(make('p', { className: 'parents-small' }, 'There can be at most ' + MAX_CHILDREN + ' children.'));
    }
  }

  // The choice of how long answers are kept, for the parents' settings.
  function showKeep(section) {
    if (section.querySelector('#keep-record')) {
      section.querySelector('#keep-record').value = state.keep;
      return;
    }
    var label = make('label', { for: 'keep-record', className: 'keep-label' }, 'Keep the record for ');
    var select = make('select', { id: 'keep-record' });
    Object.keys(KEEP).forEach(function (value) { select.appendChild(make('option', { value: value }, KEEP_WORDS[value])); });
    select.value = state.keep;
    select.addEventListener('change', function () { setKeep(select.value); });
    var line = make('p', {});
    line.appendChild(label);
    line.appendChild(select);
    section.appendChild(line);
    section.appendChild(make('p', { className: 'parents-small' }, 'Older answers leave the record when the game starts.'));
  }

  return {
    nameProblem: nameProblem,
    nameKey: nameKey,
    list: list,
    current: function () { return copy(currentChild()); },
    add: add,
    rename: rename,
    setPicture: setPicture,
    remove: remove,
    choices: choices,
    saveChoices: saveChoices,
    switchesOf: switchesOf,
    setSwitches: setSwitches,
    practiceOf: practiceOf,
    setPractice: setPractice,
    nameRow: nameRow,
    splitRow: splitRow,
    csvField: csvField,
    parseCsvField: parseCsvField,
    keep: function () { return state.keep; },
    setKeep: setKeep,
    pickerOpen: pickerOpen,
    openPicker: openPicker,
    showSection: showSection,
    showKeep: showKeep,
    dropOldRows: dropOldRows,
    ANIMALS: ANIMALS.slice()
  };
})();

// Inside a school's platform the learner's choices stand for the children's: taken over at once,
// before the game's first menu can read the children's own (DOMContentLoaded may come after it).
if (window.NubboLms && NubboLms.adoptChildren) NubboLms.adoptChildren();
