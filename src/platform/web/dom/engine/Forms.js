// Forms and what a user does with them: the controls' values and checkedness
// (their own state, apart from the attributes that give their defaults),
// option selection, the form's controls, validity, text selection, focus,
// clicks and their default actions (links followed, boxes ticked, forms
// submitted), and labels.
'use strict';

var impl = require('domino/lib/impl');
var Events = require('./Events');
var Hooks = require('./Hooks');

var defineProperty = Object.defineProperty;
var DOMException = impl.DOMException;
var HTMLElementProto = impl.HTMLElement.prototype;
var InputProto = impl.HTMLInputElement.prototype;
var TextAreaProto = impl.HTMLTextAreaElement.prototype;
var SelectProto = impl.HTMLSelectElement.prototype;
var OptionProto = impl.HTMLOptionElement.prototype;
var FormProto = impl.HTMLFormElement.prototype;
var ButtonProto = impl.HTMLButtonElement.prototype;
var LabelProto = impl.HTMLLabelElement.prototype;

function getter(proto, name, get, set) {
  defineProperty(proto, name, {configurable: true, get: get, set: set});
}
function method(proto, name, fn) {
  defineProperty(proto, name, {configurable: true, writable: true, value: fn});
}
function state(element, name, value) {
  Hooks.touch(element);
  if (!Object.prototype.hasOwnProperty.call(element, name)) {
    defineProperty(element, name, {value: value, writable: true});
  } else {
    element[name] = value;
  }
}

// --- which element is which ---
var listedTags = {button: true, fieldset: true, input: true, object: true, output: true, select: true, textarea: true};
var labelableTags = {button: true, input: true, meter: true, output: true, progress: true, select: true, textarea: true};
var textTypes = {text: true, search: true, url: true, tel: true, email: true, password: true};
function inputType(element) {
  var type = (element.getAttribute('type') || '').toLowerCase();
  return InputTypes[type] ? type : 'text';
}
var InputTypes = {};
('text hidden search tel url email password date month week time datetime-local number range color checkbox ' +
 'radio file submit image reset button').split(' ').forEach(function (type) { InputTypes[type] = true; });

function isListed(element) {
  return element.nodeType === 1 && element.isHTML && listedTags[element.localName] &&
    !(element.localName === 'input' && inputType(element) === 'image');
}
function isDisabled(element) {
  if (!element || element.nodeType !== 1) return false;
  var tag = element.localName;
  if ((tag === 'button' || tag === 'input' || tag === 'select' || tag === 'textarea' || tag === 'fieldset' ||
       tag === 'optgroup' || tag === 'option') && element.hasAttribute('disabled')) return true;
  if (tag === 'option' && element.parentNode && element.parentNode.localName === 'optgroup' &&
      element.parentNode.hasAttribute('disabled')) return true;
  for (var parent = element.parentNode; parent && parent.nodeType === 1; parent = parent.parentNode) {
    if (parent.localName === 'fieldset' && parent.hasAttribute('disabled')) {
      var legend = null;
      for (var child = parent.firstChild; child; child = child.nextSibling) {
        if (child.nodeType === 1 && child.localName === 'legend') { legend = child; break; }
      }
      if (!legend || !legend.contains(element)) return true;
    }
  }
  return false;
}

// The form a control belongs to: the one its "form" attribute names, else
// its nearest form ancestor.
function formOwner(element) {
  if (element.hasAttribute('form')) {
    var id = element.getAttribute('form');
    var document = element.ownerDocument;
    var named = element.isConnected && document ? document.getElementById(id) : null;
    return named && named.localName === 'form' ? named : null;
  }
  for (var parent = element.parentNode; parent; parent = parent.parentNode) {
    if (parent.nodeType === 1 && parent.localName === 'form') return parent;
  }
  return null;
}
[InputProto, TextAreaProto, SelectProto, ButtonProto, impl.HTMLFieldSetElement.prototype,
 impl.HTMLOutputElement.prototype, impl.HTMLObjectElement.prototype].forEach(function (proto) {
  getter(proto, 'form', function () { return formOwner(this); });
});
getter(impl.HTMLLegendElement.prototype, 'form', function () {
  var parent = this.parentNode;
  return parent && parent.localName === 'fieldset' ? formOwner(parent) : null;
});
getter(OptionProto, 'form', function () {
  for (var parent = this.parentNode; parent; parent = parent.parentNode) {
    if (parent.localName === 'select') return formOwner(parent);
  }
  return null;
});

// --- values and checkedness ---
function defaultValueOf(element) {
  if (element.localName === 'textarea') return element.textContent;
  return element.getAttribute('value') || '';
}
function sanitize(element, value) {
  value = value === null || value === undefined ? '' : String(value);
  var type = element.localName === 'input' ? inputType(element) : 'textarea';
  if (type === 'textarea') return value.replace(/\r\n?/g, '\n');
  if (textTypes[type] || type === 'hidden') {
    if (type !== 'hidden') value = value.replace(/[\r\n]/g, '');
    if (type === 'email' || type === 'url') value = value.trim();
    return value;
  }
  if (type === 'number') return value === '' || isFinite(Number(value)) && /^-?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i.test(value.trim()) ? value.trim() : '';
  if (type === 'range') {
    var min = parseFloat(element.getAttribute('min')), max = parseFloat(element.getAttribute('max'));
    if (isNaN(min)) min = 0;
    if (isNaN(max)) max = 100;
    var number = parseFloat(value);
    if (isNaN(number)) number = max < min ? min : min + (max - min) / 2;
    return String(Math.min(Math.max(number, min), Math.max(min, max)));
  }
  if (type === 'color') return /^#[0-9a-f]{6}$/i.test(value) ? value.toLowerCase() : '#000000';
  if (type === 'date') return /^\d{4,}-\d\d-\d\d$/.test(value) ? value : '';
  if (type === 'month') return /^\d{4,}-\d\d$/.test(value) ? value : '';
  if (type === 'week') return /^\d{4,}-W\d\d$/.test(value) ? value : '';
  if (type === 'time') return /^\d\d:\d\d(:\d\d(\.\d+)?)?$/.test(value) ? value : '';
  if (type === 'datetime-local') return /^\d{4,}-\d\d-\d\dT\d\d:\d\d(:\d\d(\.\d+)?)?$/.test(value) ? value : '';
  return value;
}
// The value mode of an input: its own value, the attribute's, "on" by default,
// or a file list.
function valueMode(element) {
  var type = inputType(element);
  if (type === 'hidden' || type === 'submit' || type === 'image' || type === 'reset' || type === 'button') return 'default';
  if (type === 'checkbox' || type === 'radio') return 'default/on';
  if (type === 'file') return 'filename';
  return 'value';
}
getter(InputProto, 'value', function () {
  switch (valueMode(this)) {
    case 'default': return this.getAttribute('value') || '';
    case 'default/on': return this.hasAttribute('value') ? this.getAttribute('value') : 'on';
    case 'filename': return '';
  }
  return this._dirtyValue ? this._value : sanitize(this, defaultValueOf(this));
}, function (value) {
  var mode = valueMode(this);
  if (mode === 'default' || mode === 'default/on') { this.setAttribute('value', String(value)); return; }
  if (mode === 'filename') {
    if (value !== '' && value !== null) throw new DOMException(DOMException.INVALID_STATE_ERR);
    return;
  }
  state(this, '_dirtyValue', true);
  state(this, '_value', sanitize(this, value));
  var length = this._value.length;
  state(this, '_selection', [length, length, 'forward']);
});
getter(InputProto, 'defaultValue', function () { return this.getAttribute('value') || ''; },
       function (value) { this.setAttribute('value', String(value)); });
getter(InputProto, 'checked', function () {
  return this._dirtyChecked ? this._checked : this.hasAttribute('checked');
}, function (value) { setChecked(this, !!value); });
getter(InputProto, 'defaultChecked', function () { return this.hasAttribute('checked'); }, function (value) {
  if (value) this.setAttribute('checked', ''); else this.removeAttribute('checked');
});
getter(InputProto, 'indeterminate', function () { return !!this._indeterminate; },
       function (value) { state(this, '_indeterminate', !!value); });
getter(InputProto, 'type', function () { return inputType(this); }, function (value) {
  this.setAttribute('type', String(value));
});
getter(InputProto, 'valueAsNumber', function () {
  var type = inputType(this), value = this.value;
  if (type === 'number' || type === 'range') return value === '' ? NaN : Number(value);
  if (type === 'date' || type === 'datetime-local' || type === 'month') {
    var time = Date.parse(value + (type === 'month' ? '-01' : '') + (type === 'datetime-local' ? 'Z' : 'T00:00Z'));
    return isNaN(time) ? NaN : (type === 'month' ? (new Date(time).getUTCFullYear() - 1970) * 12 + new Date(time).getUTCMonth() : time);
  }
  if (type === 'time') {
    var parts = /^(\d\d):(\d\d)(?::(\d\d(?:\.\d+)?))?$/.exec(value);
    return parts ? ((+parts[1] * 60 + +parts[2]) * 60 + (+parts[3] || 0)) * 1000 : NaN;
  }
  return NaN;
}, function (number) {
  var type = inputType(this);
  if (type === 'number' || type === 'range') { this.value = isFinite(number) ? String(number) : ''; return; }
  if (type === 'date') { this.value = isFinite(number) ? new Date(number).toISOString().slice(0, 10) : ''; return; }
  throw new DOMException(DOMException.INVALID_STATE_ERR);
});
getter(InputProto, 'valueAsDate', function () {
  var type = inputType(this);
  if (type !== 'date' && type !== 'time' && type !== 'month' && type !== 'datetime-local') return null;
  var number = this.valueAsNumber;
  return isNaN(number) || type === 'month' ? null : new Date(number);
}, function (date) {
  this.value = date === null ? '' : new Date(date).toISOString().slice(0, 10);
});
getter(InputProto, 'files', function () { return null; }, function () {});
getter(InputProto, 'list', function () {
  var id = this.getAttribute('list');
  var found = id && this.ownerDocument ? this.ownerDocument.getElementById(id) : null;
  return found && found.localName === 'datalist' ? found : null;
});

function radioGroup(element) {
  var name = element.getAttribute('name');
  if (!name) return [element];
  var form = formOwner(element);
  var root = form || element.getRootNode();
  var all = root.querySelectorAll ? root.querySelectorAll('input') : [];
  var group = [];
  for (var i = 0; i < all.length; i++) {
    var other = all[i];
    if (inputType(other) === 'radio' && other.getAttribute('name') === name && formOwner(other) === form) group.push(other);
  }
  if (group.indexOf(element) < 0) group.push(element);
  return group;
}
function setChecked(element, checked) {
  state(element, '_dirtyChecked', true);
  state(element, '_checked', checked);
  if (checked && inputType(element) === 'radio') {
    radioGroup(element).forEach(function (other) {
      if (other !== element) {
        state(other, '_dirtyChecked', true);
        state(other, '_checked', false);
      }
    });
  }
}

getter(TextAreaProto, 'value', function () {
  return this._dirtyValue ? this._value : sanitize(this, this.textContent);
}, function (value) {
  state(this, '_dirtyValue', true);
  state(this, '_value', sanitize(this, value));
  var length = this._value.length;
  state(this, '_selection', [length, length, 'forward']);
});
getter(TextAreaProto, 'defaultValue', function () { return this.textContent; },
       function (value) { this.textContent = String(value); });
getter(TextAreaProto, 'textLength', function () { return this.value.length; });
getter(TextAreaProto, 'type', function () { return 'textarea'; });

// --- options and selection ---
function optionsOf(select) {
  var list = [];
  for (var child = select.firstChild; child; child = child.nextSibling) {
    if (child.nodeType !== 1) continue;
    if (child.localName === 'option') list.push(child);
    else if (child.localName === 'optgroup') {
      for (var inner = child.firstChild; inner; inner = inner.nextSibling) {
        if (inner.nodeType === 1 && inner.localName === 'option') list.push(inner);
      }
    }
  }
  return list;
}
function selectOf(option) {
  var parent = option.parentNode;
  if (parent && parent.localName === 'optgroup') parent = parent.parentNode;
  return parent && parent.localName === 'select' ? parent : null;
}
function displaySize(select) {
  var size = parseInt(select.getAttribute('size'), 10);
  return size > 0 ? size : (select.hasAttribute('multiple') ? 4 : 1);
}
// The selectedness of every option of a single select: the last one chosen,
// else the first that is not disabled (a drop-down always shows one).
function selectedness(select) {
  var options = optionsOf(select);
  var chosen = [];
  options.forEach(function (option) {
    var selected = option._dirtySelected ? option._selected : option.hasAttribute('selected');
    if (selected) chosen.push(option);
  });
  if (select.hasAttribute('multiple')) return chosen;
  if (chosen.length) return [chosen[chosen.length - 1]];
  if (displaySize(select) === 1) {
    for (var i = 0; i < options.length; i++) if (!isDisabled(options[i])) return [options[i]];
  }
  return [];
}
function selectOption(select, option, exclusive) {
  if (exclusive && !select.hasAttribute('multiple')) {
    optionsOf(select).forEach(function (other) {
      state(other, '_dirtySelected', true);
      state(other, '_selected', false);
    });
  }
  if (option) {
    state(option, '_dirtySelected', true);
    state(option, '_selected', true);
  }
}
getter(OptionProto, 'selected', function () {
  var select = selectOf(this);
  if (select) return selectedness(select).indexOf(this) >= 0;
  return this._dirtySelected ? this._selected : this.hasAttribute('selected');
}, function (value) {
  var select = selectOf(this);
  if (value && select) { selectOption(select, this, true); return; }
  state(this, '_dirtySelected', true);
  state(this, '_selected', !!value);
});
getter(OptionProto, 'defaultSelected', function () { return this.hasAttribute('selected'); }, function (value) {
  if (value) this.setAttribute('selected', ''); else this.removeAttribute('selected');
});
getter(OptionProto, 'index', function () {
  var select = selectOf(this);
  return select ? optionsOf(select).indexOf(this) : 0;
});
getter(OptionProto, 'label', function () {
  return this.hasAttribute('label') ? this.getAttribute('label') : this.text;
}, function (value) { this.setAttribute('label', String(value)); });

getter(SelectProto, 'type', function () { return this.hasAttribute('multiple') ? 'select-multiple' : 'select-one'; });
getter(SelectProto, 'selectedIndex', function () {
  var options = optionsOf(this), chosen = selectedness(this);
  return chosen.length ? options.indexOf(chosen[0]) : -1;
}, function (index) {
  var options = optionsOf(this);
  index = Number(index);
  optionsOf(this).forEach(function (option) {
    state(option, '_dirtySelected', true);
    state(option, '_selected', false);
  });
  if (index >= 0 && index < options.length) selectOption(this, options[index], false);
});
getter(SelectProto, 'value', function () {
  var chosen = selectedness(this);
  return chosen.length ? chosen[0].value : '';
}, function (value) {
  value = String(value);
  var found = null;
  optionsOf(this).forEach(function (option) {
    if (!found && option.value === value) found = option;
  });
  optionsOf(this).forEach(function (option) {
    state(option, '_dirtySelected', true);
    state(option, '_selected', option === found);
  });
});
getter(SelectProto, 'length', function () { return optionsOf(this).length; }, function (length) {
  var options = optionsOf(this);
  length = Number(length) >>> 0;
  while (options.length > length) this.removeChild(options.pop());
  while (options.length < length) {
    var option = this.ownerDocument.createElement('option');
    this.appendChild(option);
    options.push(option);
  }
});

// --- the live collections of forms and selects ---
function LiveList(root, collect) {
  defineProperty(this, '_root', {value: root});
  defineProperty(this, '_collect', {value: collect});
}
LiveList.prototype = Object.create(Object.prototype, {
  _items: {get: function () { return this._collect(this._root); }},
  length: {get: function () { return this._items.length; }},
  item: {value: function item(index) { return this._items[index >>> 0] || null; }},
  namedItem: {value: function namedItem(name) {
    name = String(name);
    var items = this._items;
    for (var i = 0; i < items.length; i++) {
      if (items[i].getAttribute('id') === name || items[i].getAttribute('name') === name) return items[i];
    }
    return null;
  }}
});
function ControlsCollection(form) { LiveList.call(this, form, controlsOf); }
// A name several controls share answers them all, as a RadioNodeList.
ControlsCollection.prototype = Object.create(LiveList.prototype, {
  namedItem: {value: function namedItem(name) {
    name = String(name);
    var found = this._items.filter(function (e) { return e.getAttribute('id') === name || e.getAttribute('name') === name; });
    if (found.length < 2) return found[0] || null;
    return new RadioNodeList(this._root, name);
  }}
});
function RadioNodeList(root, name) {
  LiveList.call(this, root, function (r) {
    return controlsOf(r).filter(function (e) { return e.getAttribute('id') === name || e.getAttribute('name') === name; });
  });
}
RadioNodeList.prototype = Object.create(LiveList.prototype, {
  value: {get: function () {
    var checked = this._items.filter(function (e) { return e.localName === 'input' && inputType(e) === 'radio' && e.checked; })[0];
    return checked ? checked.value : '';
  }, set: function (value) {
    value = String(value);
    this._items.forEach(function (e) {
      if (e.localName === 'input' && inputType(e) === 'radio' && e.value === value) setChecked(e, true);
    });
  }}
});
function OptionsCollection(select) { LiveList.call(this, select, optionsOf); }
OptionsCollection.prototype = Object.create(LiveList.prototype, {
  length: {get: function () { return this._items.length; }, set: function (value) { this._root.length = value; }},
  selectedIndex: {get: function () { return this._root.selectedIndex; },
                  set: function (value) { this._root.selectedIndex = value; }},
  add: {value: function add(element, before) { this._root.add(element, before); }},
  remove: {value: function remove(index) { this._root.remove(index); }}
});
function controlsOf(root) {
  var form = root.localName === 'form' ? root : null;
  var scope = form ? (form.isConnected ? form.ownerDocument : form.getRootNode()) : root;
  var all = scope.querySelectorAll ? scope.querySelectorAll('button, fieldset, input, object, output, select, textarea') : [];
  var list = [];
  for (var i = 0; i < all.length; i++) {
    var element = all[i];
    if (!isListed(element)) continue;
    if (form ? formOwner(element) === form : root.contains(element) && element !== root) list.push(element);
  }
  return list;
}
function cached(element, key, make) {
  if (!element[key]) defineProperty(element, key, {value: make(element)});
  return element[key];
}
getter(FormProto, 'elements', function () { return cached(this, '_kestraneElements', function (f) { return new ControlsCollection(f); }); });
getter(FormProto, 'length', function () { return controlsOf(this).length; });
// What a form answers by index and by name (the page's form is indexed).
method(FormProto, 'item', function item(index) { return controlsOf(this)[index >>> 0] || null; });
method(FormProto, 'namedItem', function namedItem(name) { return this.elements.namedItem(name); });
getter(impl.HTMLFieldSetElement.prototype, 'elements', function () {
  return cached(this, '_kestraneElements', function (f) { return new ControlsCollection(f); });
});
getter(impl.HTMLFieldSetElement.prototype, 'type', function () { return 'fieldset'; });
getter(SelectProto, 'options', function () { return cached(this, '_kestraneOptions', function (s) { return new OptionsCollection(s); }); });
getter(SelectProto, 'selectedOptions', function () {
  return cached(this, '_kestraneSelected', function (s) { return new ControlsCollection.Selected(s); });
});
ControlsCollection.Selected = function (select) { LiveList.call(this, select, selectedness); };
ControlsCollection.Selected.prototype = Object.create(LiveList.prototype);
method(SelectProto, 'item', function item(index) { return optionsOf(this)[index >>> 0] || null; });
method(SelectProto, 'namedItem', function namedItem(name) { return this.options.namedItem(name); });
method(SelectProto, 'add', function add(element, before) {
  if (typeof before === 'number') before = optionsOf(this)[before] || null;
  var parent = before && before.parentNode ? before.parentNode : this;
  parent.insertBefore(element, before || null);
});
// The library removes nodes through their own remove(): a select's, without
// an index, must stay that one.
var removeNode = impl.Element.prototype.remove;
method(SelectProto, 'remove', function remove(index) {
  if (arguments.length === 0) {
    removeNode.call(this);
    return;
  }
  var option = optionsOf(this)[index];
  if (option) option.parentNode.removeChild(option);
});

// --- validity ---
function ValidityState(element) { defineProperty(this, '_element', {value: element}); }
var flags = ['valueMissing', 'typeMismatch', 'patternMismatch', 'tooLong', 'tooShort', 'rangeUnderflow',
             'rangeOverflow', 'stepMismatch', 'badInput', 'customError'];
ValidityState.prototype = Object.create(Object.prototype);
flags.forEach(function (flag) {
  defineProperty(ValidityState.prototype, flag, {get: function () { return validityOf(this._element)[flag]; }});
});
defineProperty(ValidityState.prototype, 'valid', {get: function () {
  var v = validityOf(this._element);
  return flags.every(function (flag) { return !v[flag]; });
}});

function willValidate(element) {
  var tag = element.localName;
  if (tag === 'input') {
    var type = inputType(element);
    if (type === 'hidden' || type === 'reset' || type === 'button') return false;
    if (element.hasAttribute('readonly') && type !== 'checkbox' && type !== 'radio' && type !== 'file' &&
        type !== 'submit' && type !== 'image' && type !== 'color' && type !== 'range') return false;
  } else if (tag === 'button') {
    var buttonType = (element.getAttribute('type') || 'submit').toLowerCase();
    if (buttonType === 'reset' || buttonType === 'button') return false;
  } else if (tag === 'textarea') {
    if (element.hasAttribute('readonly')) return false;
  } else if (tag !== 'select') {
    return false;
  }
  if (isDisabled(element)) return false;
  for (var parent = element.parentNode; parent; parent = parent.parentNode) {
    if (parent.localName === 'datalist') return false;
  }
  return true;
}
var emailPattern = /^[a-zA-Z0-9.!#$%&'*+\/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?(?:\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*$/;
function number(text) { var n = parseFloat(text); return isNaN(n) ? null : n; }
function validityOf(element) {
  var v = {};
  flags.forEach(function (flag) { v[flag] = false; });
  v.customError = !!element._customValidity;
  if (!willValidate(element)) return v;
  var tag = element.localName;
  var required = element.hasAttribute('required');
  if (tag === 'select') {
    if (required) {
      var chosen = selectedness(element);
      var placeholder = !element.hasAttribute('multiple') && displaySize(element) === 1 && optionsOf(element)[0];
      v.valueMissing = !chosen.length || chosen.every(function (o) { return o === placeholder && o.value === ''; });
    }
    return v;
  }
  var value = element.value;
  var type = tag === 'input' ? inputType(element) : 'textarea';
  if (type === 'checkbox') { v.valueMissing = required && !element.checked; return v; }
  if (type === 'radio') {
    v.valueMissing = radioGroup(element).some(function (r) { return r.hasAttribute('required'); }) &&
      !radioGroup(element).some(function (r) { return r.checked; });
    return v;
  }
  if (type === 'submit' || type === 'image' || tag === 'button') return v;
  if (required && value === '') v.valueMissing = true;
  if (value === '') return v;
  if (type === 'email') {
    var addresses = element.hasAttribute('multiple') ? value.split(',').map(function (s) { return s.trim(); }) : [value];
    v.typeMismatch = !addresses.every(function (a) { return emailPattern.test(a); });
  } else if (type === 'url') {
    v.typeMismatch = !/^[a-zA-Z][a-zA-Z0-9+.-]*:\S*$/.test(value);
  }
  if (element.hasAttribute('pattern') && (textTypes[type] || type === 'textarea') && type !== 'textarea') {
    try {
      var pattern = new RegExp('^(?:' + element.getAttribute('pattern') + ')$', 'v');
      v.patternMismatch = !pattern.test(value);
    } catch (e) {
      try { v.patternMismatch = !new RegExp('^(?:' + element.getAttribute('pattern') + ')$', 'u').test(value); } catch (e2) {}
    }
  }
  if (element._dirtyByUser) {
    var max = parseInt(element.getAttribute('maxlength'), 10), min = parseInt(element.getAttribute('minlength'), 10);
    if (max >= 0 && value.length > max) v.tooLong = true;
    if (min >= 0 && value.length < min) v.tooShort = true;
  }
  if (type === 'number' || type === 'range') {
    var n = number(value), lo = number(element.getAttribute('min')), hi = number(element.getAttribute('max'));
    if (n !== null) {
      if (lo !== null && n < lo) v.rangeUnderflow = true;
      if (hi !== null && n > hi) v.rangeOverflow = true;
      var stepText = (element.getAttribute('step') || '').toLowerCase();
      if (stepText !== 'any') {
        var step = number(stepText);
        if (step === null || step <= 0) step = 1;
        var base = lo !== null ? lo : 0;
        var steps = (n - base) / step;
        if (Math.abs(steps - Math.round(steps)) > 1e-7) v.stepMismatch = true;
      }
    }
  }
  return v;
}
function firstMissingMessage(element) {
  var tag = element.localName, type = tag === 'input' ? inputType(element) : tag;
  if (type === 'checkbox') return 'Please check this box if you want to proceed.';
  if (type === 'radio') return 'Please select one of these options.';
  if (tag === 'select') return 'Please select an item in the list.';
  return 'Please fill out this field.';
}
function validationMessage(element) {
  if (!willValidate(element)) return '';
  var v = validityOf(element);
  if (v.customError) return element._customValidity;
  if (v.valueMissing) return firstMissingMessage(element);
  var value = element.value;
  if (v.typeMismatch) {
    if (inputType(element) === 'email') {
      if (value.indexOf('@') < 0) return "Please include an '@' in the email address. '" + value + "' is missing an '@'.";
      if (/@$/.test(value)) return "Please enter a part following '@'. '" + value + "' is incomplete.";
      if (/^@/.test(value)) return "Please enter a part followed by '@'. '" + value + "' is incomplete.";
      return 'Please enter an email address.';
    }
    return 'Please enter a URL.';
  }
  if (v.patternMismatch) return 'Please match the requested format.';
  if (v.tooLong) return 'Please shorten this text to ' + element.getAttribute('maxlength') + ' characters or less (you are currently using ' + value.length + ' characters).';
  if (v.tooShort) return 'Please lengthen this text to ' + element.getAttribute('minlength') + ' characters or more (you are currently using ' + value.length + ' characters).';
  if (v.rangeUnderflow) return 'Value must be greater than or equal to ' + element.getAttribute('min') + '.';
  if (v.rangeOverflow) return 'Value must be less than or equal to ' + element.getAttribute('max') + '.';
  if (v.stepMismatch) return 'Please enter a valid value.';
  return '';
}
function checkValidity(element) {
  if (!willValidate(element)) return true;
  var v = validityOf(element);
  var valid = flags.every(function (flag) { return !v[flag]; });
  if (!valid) Events.fire(element, 'invalid', {cancelable: true});
  return valid;
}
[InputProto, TextAreaProto, SelectProto, ButtonProto, impl.HTMLOutputElement.prototype,
 impl.HTMLFieldSetElement.prototype, impl.HTMLObjectElement.prototype].forEach(function (proto) {
  getter(proto, 'validity', function () { return cached(this, '_kestraneValidity', function (e) { return new ValidityState(e); }); });
  getter(proto, 'willValidate', function () { return willValidate(this); });
  getter(proto, 'validationMessage', function () { return validationMessage(this); });
  method(proto, 'checkValidity', function () { return checkValidity(this); });
  method(proto, 'reportValidity', function () { return checkValidity(this); });
  method(proto, 'setCustomValidity', function (message) { state(this, '_customValidity', String(message)); });
});
function checkForm(form) {
  var valid = true;
  controlsOf(form).forEach(function (element) { if (!checkValidity(element)) valid = false; });
  return valid;
}
method(FormProto, 'checkValidity', function () { return checkForm(this); });
method(FormProto, 'reportValidity', function () { return checkForm(this); });

// The selector engine's pseudo-classes of form state and of what a user does.
var selectors = require('domino/lib/select').selectors;
function isValid(element) {
  if (element.localName === 'form' || element.localName === 'fieldset') {
    return controlsOf(element).every(function (control) { return !willValidate(control) || isValid(control); });
  }
  var v = validityOf(element);
  return flags.every(function (flag) { return !v[flag]; });
}
selectors[':valid'] = function (element) {
  if (element.localName === 'form' || element.localName === 'fieldset') return isValid(element);
  return willValidate(element) && isValid(element);
};
selectors[':invalid'] = function (element) {
  if (element.localName === 'form' || element.localName === 'fieldset') return !isValid(element);
  return willValidate(element) && !isValid(element);
};
selectors[':checked'] = function (element) {
  if (element.localName === 'input') {
    var type = inputType(element);
    return (type === 'checkbox' || type === 'radio') && element.checked;
  }
  return element.localName === 'option' && element.selected;
};
selectors[':enabled'] = function (element) {
  return /^(button|input|select|textarea|optgroup|option|fieldset)$/.test(element.localName) && !isDisabled(element);
};
selectors[':disabled'] = function (element) {
  return /^(button|input|select|textarea|optgroup|option|fieldset)$/.test(element.localName) && isDisabled(element);
};
selectors[':required'] = function (element) {
  return /^(input|select|textarea)$/.test(element.localName) && element.hasAttribute('required');
};
selectors[':optional'] = function (element) {
  return /^(input|select|textarea)$/.test(element.localName) && !element.hasAttribute('required');
};
selectors[':placeholder-shown'] = function (element) {
  return (element.localName === 'input' || element.localName === 'textarea') && element.hasAttribute('placeholder') &&
    element.value === '';
};
selectors[':target'] = function (element) {
  var document = element.ownerDocument;
  var hash = document && /#(.*)$/.exec(document._address || '');
  return !!hash && hash[1] !== '' && element.getAttribute('id') === decodeURIComponent(hash[1]);
};
selectors[':link'] = selectors[':any-link'] = function (element) {
  return (element.localName === 'a' || element.localName === 'area') && element.hasAttribute('href');
};
// No pointer hovers, nothing is pressed, no link was visited.
[':hover', ':active', ':visited', ':focus-visible'].forEach(function (name) {
  selectors[name] = function () { return false; };
});
selectors[':focus-within'] = function (element) {
  var document = element.ownerDocument;
  var active = document && document._kestraneActive;
  return !!active && active.isConnected && (active === element || element.contains(active));
};

// --- labels ---
function labelControl(label) {
  if (label.hasAttribute('for')) {
    var target = label.isConnected ? label.ownerDocument.getElementById(label.getAttribute('for')) : null;
    return target && labelableTags[target.localName] && !(target.localName === 'input' && inputType(target) === 'hidden') ? target : null;
  }
  var all = label.querySelectorAll('button, input, meter, output, progress, select, textarea');
  for (var i = 0; i < all.length; i++) {
    if (!(all[i].localName === 'input' && inputType(all[i]) === 'hidden')) return all[i];
  }
  return null;
}
getter(LabelProto, 'control', function () { return labelControl(this); });
getter(LabelProto, 'htmlFor', function () { return this.getAttribute('for') || ''; },
       function (value) { this.setAttribute('for', String(value)); });
[InputProto, TextAreaProto, SelectProto, ButtonProto, impl.HTMLOutputElement.prototype].forEach(function (proto) {
  getter(proto, 'labels', function () {
    var element = this;
    return cached(this, '_kestraneLabels', function () {
      return new LiveList(element, function (e) {
        var labels = e.ownerDocument ? e.ownerDocument.querySelectorAll('label') : [];
        return Array.prototype.filter.call(labels, function (label) { return labelControl(label) === e; });
      });
    });
  });
});

// --- text selection ---
function isTextControl(element) {
  return element.localName === 'textarea' || (element.localName === 'input' &&
    (textTypes[inputType(element)]));
}
function selectionOf(element) {
  if (!isTextControl(element)) return null;
  if (!element._selection) {
    var length = element.value.length;
    state(element, '_selection', [length, length, 'forward']);
  }
  return element._selection;
}
function requireText(element) {
  var selection = selectionOf(element);
  if (!selection) throw new DOMException(DOMException.INVALID_STATE_ERR);
  return selection;
}
function setSelection(element, start, end, direction) {
  var length = element.value.length;
  start = Math.min(Number(start) >>> 0, length);
  end = Math.min(Number(end) >>> 0, length);
  if (start > end) start = end;
  state(element, '_selection', [start, end, direction === 'backward' ? 'backward' : 'forward']);
}
[InputProto, TextAreaProto].forEach(function (proto) {
  method(proto, 'select', function select() {
    if (!selectionOf(this)) return;
    setSelection(this, 0, this.value.length, 'forward');
    Events.fire(this, 'select', {bubbles: true});
  });
  method(proto, 'setSelectionRange', function setSelectionRange(start, end, direction) {
    requireText(this);
    setSelection(this, start, end, direction);
  });
  method(proto, 'setRangeText', function setRangeText(replacement, start, end, mode) {
    var selection = requireText(this);
    if (arguments.length < 3) { start = selection[0]; end = selection[1]; }
    var value = this.value;
    replacement = String(replacement);
    start = Math.min(start >>> 0, value.length);
    end = Math.min(end >>> 0, value.length);
    if (start > end) throw new DOMException(DOMException.INDEX_SIZE_ERR);
    this.value = value.slice(0, start) + replacement + value.slice(end);
    var newEnd = start + replacement.length;
    if (mode === 'select') setSelection(this, start, newEnd);
    else if (mode === 'start') setSelection(this, start, start);
    else if (mode === 'end') setSelection(this, newEnd, newEnd);
    else setSelection(this, selection[0], selection[1]);
  });
  getter(proto, 'selectionStart', function () { var s = selectionOf(this); return s ? s[0] : null; },
         function (value) { var s = requireText(this); setSelection(this, value, Math.max(value, s[1]), s[2]); });
  getter(proto, 'selectionEnd', function () { var s = selectionOf(this); return s ? s[1] : null; },
         function (value) { var s = requireText(this); setSelection(this, Math.min(s[0], value), value, s[2]); });
  getter(proto, 'selectionDirection', function () { var s = selectionOf(this); return s ? s[2] : null; },
         function (value) { var s = requireText(this); setSelection(this, s[0], s[1], value); });
});

// --- focus ---
function isFocusable(element) {
  if (!element || element.nodeType !== 1 || !element.isConnected) return false;
  if (isDisabled(element)) return false;
  if (Hooks.isHidden && Hooks.isHidden(element)) return false;
  var tag = element.localName;
  if (element.hasAttribute('tabindex')) return true;
  if ((tag === 'a' || tag === 'area') && element.hasAttribute('href')) return true;
  if (tag === 'input') return inputType(element) !== 'hidden';
  if (tag === 'button' || tag === 'select' || tag === 'textarea' || tag === 'iframe' || tag === 'summary') return true;
  return element.isContentEditable === true;
}
function activeOf(document) {
  var active = document._kestraneActive;
  if (active && active.isConnected && active.ownerDocument === document) return active;
  return document.body || document.documentElement || null;
}
getter(impl.Document.prototype, 'activeElement', function () { return activeOf(this); });
function moveFocus(document, element) {
  var old = document._kestraneActive && document._kestraneActive.isConnected ? document._kestraneActive : null;
  if (old === element) return;
  state(document, '_kestraneActive', element);
  var FocusEvent = impl.FocusEvent;
  if (old) {
    Events.fire(old, 'blur', {relatedTarget: element}, FocusEvent);
    Events.fire(old, 'focusout', {bubbles: true, relatedTarget: element}, FocusEvent);
    if (old._kestraneChangeValue !== undefined && old._kestraneChangeValue !== old.value) {
      old._kestraneChangeValue = undefined;
    }
  }
  if (element && document._kestraneActive === element) {
    Events.fire(element, 'focus', {relatedTarget: old}, FocusEvent);
    Events.fire(element, 'focusin', {bubbles: true, relatedTarget: old}, FocusEvent);
  }
}
[HTMLElementProto, impl.SVGElement.prototype].forEach(function (proto) {
  method(proto, 'focus', function focus() {
    if (isFocusable(this)) moveFocus(this.ownerDocument, this);
  });
  method(proto, 'blur', function blur() {
    var document = this.ownerDocument;
    if (document && document._kestraneActive === this) moveFocus(document, null);
  });
});

// --- clicks and their default actions ---
function isSubmitButton(element) {
  var type = (element.getAttribute('type') || '').toLowerCase();
  if (element.localName === 'button') return type === '' || type === 'submit' || (type !== 'reset' && type !== 'button');
  return element.localName === 'input' && (type === 'submit' || type === 'image');
}
function isResetButton(element) {
  var type = (element.getAttribute('type') || '').toLowerCase();
  return (element.localName === 'button' || element.localName === 'input') && type === 'reset';
}
// The element whose activation a click runs: the target or the nearest
// ancestor that has one.
function activationTarget(target) {
  for (var element = target; element && element.nodeType === 1; element = element.parentNode) {
    var tag = element.localName;
    if ((tag === 'a' || tag === 'area') && element.hasAttribute('href')) return element;
    if (tag === 'input' && !isDisabled(element)) {
      var type = inputType(element);
      if (type === 'checkbox' || type === 'radio' || type === 'submit' || type === 'image' || type === 'reset' ||
          type === 'button') return element;
    }
    if (tag === 'button' && !isDisabled(element)) return element;
    if (tag === 'label') return element;
    if (tag === 'summary' && element.parentNode && element.parentNode.localName === 'details') return element;
  }
  return null;
}
var EventTargetProto = Object.getPrototypeOf(impl.Node.prototype);
var dispatch = EventTargetProto._dispatchEvent;
EventTargetProto._dispatchEvent = function (event, trusted) {
  if (event.type !== 'click' || !(event instanceof impl.MouseEvent) || this.nodeType !== 1 || event._dispatching) {
    return dispatch.call(this, event, trusted);
  }
  var target = activationTarget(this);
  var restore = null;
  if (target && target.localName === 'input') {
    var type = inputType(target);
    if (type === 'checkbox') {
      restore = {checked: target.checked, indeterminate: !!target._indeterminate};
      setChecked(target, !restore.checked);
      state(target, '_indeterminate', false);
    } else if (type === 'radio') {
      var group = radioGroup(target);
      restore = {group: group.filter(function (r) { return r.checked; })[0] || null};
      setChecked(target, true);
    }
  }
  var allowed = dispatch.call(this, event, trusted);
  if (!target) return allowed;
  if (!allowed) {
    if (restore && 'checked' in restore) { setChecked(target, restore.checked); state(target, '_indeterminate', restore.indeterminate); }
    else if (restore && 'group' in restore) {
      if (restore.group) setChecked(restore.group, true);
      else setChecked(target, false);
    }
    return allowed;
  }
  activate(target, event, restore);
  return allowed;
};
function activate(target, event, restore) {
  var tag = target.localName;
  var document = target.ownerDocument;
  var hooks = Hooks.of(target);
  if (tag === 'a' || tag === 'area') {
    if (hooks && target.isConnected) hooks.followLink(target.getAttribute('href'));
    return;
  }
  if (tag === 'input' && restore) {
    var changed = 'checked' in restore ? restore.checked !== target.checked : restore.group !== target;
    if (changed && target.isConnected) {
      Events.fire(target, 'input', {bubbles: true, composed: true});
      Events.fire(target, 'change', {bubbles: true});
    }
    return;
  }
  if (tag === 'label') {
    var control = labelControl(target);
    if (control && !control.contains(event.target) && control !== event.target && !isDisabled(control)) {
      userClick(control, false);
    }
    return;
  }
  if (tag === 'summary') {
    var details = target.parentNode;
    if (details.hasAttribute('open')) details.removeAttribute('open'); else details.setAttribute('open', '');
    Events.fire(details, 'toggle');
    return;
  }
  var form = formOwner(target);
  if (!form || !target.isConnected) return;
  if (isSubmitButton(target)) requestSubmit(form, target);
  else if (isResetButton(target)) resetForm(form);
  void document;
}

// Forms submit their fields through the web view, which asks before it navigates.
// With `withFiles`, a file field is an entry whose value is null (FormData makes it an empty file).
function fieldsOf(form, submitter, withFiles) {
  var pairs = [];
  controlsOf(form).forEach(function (field) {
    var name = field.getAttribute('name');
    if (!name || isDisabled(field)) return;
    var tag = field.localName;
    if (tag === 'fieldset' || tag === 'object' || tag === 'output') return;
    var type = tag === 'input' ? inputType(field) : '';
    if (tag === 'button' || type === 'submit' || type === 'image' || type === 'button' || type === 'reset') {
      if (field === submitter) pairs.push([name, field.getAttribute('value') || '']);
      return;
    }
    if ((type === 'checkbox' || type === 'radio') && !field.checked) return;
    if (type === 'file') {
      if (withFiles) pairs.push([name, null]);
      return;
    }
    if (tag === 'select') {
      selectedness(field).forEach(function (option) {
        if (!isDisabled(option)) pairs.push([name, option.value]);
      });
      return;
    }
    pairs.push([name, field.value]);
  });
  return pairs;
}
function encode(text) {
  return encodeURIComponent(text).replace(/%20/g, '+').replace(/[!'()~]/g, function (c) {
    return '%' + c.charCodeAt(0).toString(16).toUpperCase();
  });
}
function submit(form, submitter) {
  var hooks = Hooks.of(form);
  if (!hooks) return;
  var body = fieldsOf(form, submitter).map(function (pair) { return encode(pair[0]) + '=' + encode(pair[1]); }).join('&');
  var method_ = ((submitter && submitter.getAttribute('formmethod')) || form.getAttribute('method') || 'get').toLowerCase();
  if (method_ === 'dialog') return;
  var action = (submitter && submitter.getAttribute('formaction')) || form.getAttribute('action') || '';
  hooks.submitForm(method_ === 'post' ? 'POST' : 'GET', action, body);
}
function requestSubmit(form, submitter) {
  var novalidate = form.hasAttribute('novalidate') || (submitter && submitter.hasAttribute('formnovalidate'));
  if (!novalidate && !checkForm(form)) return;
  var allowed = Events.fire(form, 'submit', {bubbles: true, cancelable: true, submitter: submitter || null},
                            impl.SubmitEvent);
  if (allowed) submit(form, submitter);
}
function resetForm(form) {
  if (!Events.fire(form, 'reset', {bubbles: true, cancelable: true})) return;
  controlsOf(form).forEach(function (control) {
    state(control, '_dirtyValue', false);
    state(control, '_dirtyChecked', false);
    state(control, '_customValidity', control._customValidity || '');
    if (control.localName === 'select') {
      optionsOf(control).forEach(function (option) { state(option, '_dirtySelected', false); });
    }
  });
}
method(FormProto, 'submit', function submit_() { submit(this, null); });
method(FormProto, 'requestSubmit', function requestSubmit_(submitter) {
  if (submitter && (!isSubmitButton(submitter) || formOwner(submitter) !== this)) {
    throw new DOMException(DOMException.NOT_FOUND_ERR);
  }
  requestSubmit(this, submitter);
});
method(FormProto, 'reset', function reset() { resetForm(this); });

method(HTMLElementProto, 'click', function click() {
  if (isDisabled(this) || this._kestraneClicking) return;
  defineProperty(this, '_kestraneClicking', {value: true, writable: true, configurable: true});
  try {
    var document = Hooks.documentOf(this);
    var click = Events.makeEvent(impl.MouseEvent, 'click', {bubbles: true, cancelable: true, composed: true,
                                                            view: document && document._kestraneWindow, detail: 1});
    this._dispatchEvent(click, false);
  } finally {
    this._kestraneClicking = false;
  }
});
// The library's events, made through a page's `new`, are untrusted; the ones
// a user's tap makes are trusted: pointer, touch and mouse events, focus,
// then the click.
function userClick(element, focus) {
  if (!element || isDisabled(element)) return false;
  var document = element.ownerDocument;
  var view = document && document._kestraneWindow;
  var init = {bubbles: true, cancelable: true, composed: true, view: view, detail: 1};
  Events.fire(element, 'pointerdown', {bubbles: true, cancelable: true, composed: true, view: view,
    pointerType: 'touch', isPrimary: true, pointerId: 1}, impl.PointerEvent);
  Events.fire(element, 'touchstart', init, impl.TouchEvent);
  Events.fire(element, 'pointerup', {bubbles: true, cancelable: true, composed: true, view: view,
    pointerType: 'touch', isPrimary: true, pointerId: 1}, impl.PointerEvent);
  Events.fire(element, 'touchend', init, impl.TouchEvent);
  Events.fire(element, 'mousedown', init, impl.MouseEvent);
  if (focus !== false) {
    var focusable = element;
    while (focusable && focusable.nodeType === 1 && !isFocusable(focusable)) focusable = focusable.parentNode;
    if (focusable && focusable.nodeType === 1) focusable.focus();
  }
  Events.fire(element, 'mouseup', init, impl.MouseEvent);
  Events.fire(element, 'click', init, impl.MouseEvent);
  return true;
}
// A user's typing into a text field: it is focused, its value becomes the
// text, then "input" and, as it is left, "change".
function userType(field, text) {
  if (!field || (field.localName !== 'input' && field.localName !== 'textarea')) return false;
  if (field.localName === 'input' && !(textTypes[inputType(field)] || inputType(field) === 'number')) return false;
  if (isDisabled(field) || field.hasAttribute('readonly')) return false;
  field.focus();
  field.value = text;
  state(field, '_dirtyByUser', true);
  Events.fire(field, 'input', {bubbles: true, composed: true, inputType: 'insertText', data: String(text)}, impl.InputEvent);
  Events.fire(field, 'change', {bubbles: true});
  return true;
}

// --- ranges and parsing ---
function createRange(document) { return new (require('./Range'))(document); }
function parseDocument(owner, html, type) {
  var domino = require('domino');
  var document = domino.createDocument(html, true);
  document._address = owner._address;
  defineProperty(document, '_kestraneOwner', {value: owner, writable: true});
  void type;
  return document;
}

module.exports = {
  LiveList: LiveList,
  RadioNodeList: RadioNodeList,
  ControlsCollection: ControlsCollection,
  OptionsCollection: OptionsCollection,
  ValidityState: ValidityState,
  userClick: userClick,
  userType: userType,
  isDisabled: isDisabled,
  isFocusable: isFocusable,
  createRange: createRange,
  parseDocument: parseDocument,
  fieldsOf: fieldsOf
};
