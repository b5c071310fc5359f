// The byte data of a page: Blob, File, FileReader, FormData, TextEncoder,
// TextDecoder, atob and btoa. Bytes are Uint8Arrays of the page's realm; text
// crosses to bytes and back through the web view's UTF-8 natives. All of it
// is built the first time the page names one of them. `services.bodies`
// holds what fetch and XMLHttpRequest need of these objects.
'use strict';

module.exports = function install(services) {
  var global = services.global;
  var native = services.native;
  var lazy = services.lazy;
  var nativeFn = services.nativeFn;
  var defineProperty = Object.defineProperty;
  var setPrototypeOf = Object.setPrototypeOf;
  var apply = Reflect.apply;
  var construct = Reflect.construct;
  var objectToString = Object.prototype.toString;
  var isView = ArrayBuffer.isView;
  var PageUint8Array = Uint8Array;
  var PageWeakMap = WeakMap;
  var weakGet = WeakMap.prototype.get;
  var weakSet = WeakMap.prototype.set;
  var fromCharCode = String.fromCharCode;
  var charCodeAt = String.prototype.charCodeAt;
  var stringReplace = String.prototype.replace;
  var toLowerCase = String.prototype.toLowerCase;
  var random = Math.random;
  var iterator = Symbol.iterator;
  var toStringTag = Symbol.toStringTag;
  var arrayValues = Array.prototype.values;

  // Each object's own state, by object: nothing the page reaches holds it.
  var states = new PageWeakMap();
  function stateOf(object, kind) {
    var state = object !== null && typeof object === 'object' ? apply(weakGet, states, [object]) : undefined;
    if (state === undefined || !state[kind]) throw new TypeError('Illegal invocation');
    return state;
  }
  function peek(object, kind) {
    var state = object !== null && typeof object === 'object' ? apply(weakGet, states, [object]) : undefined;
    return state && state[kind] ? state : undefined;
  }
  function keep(object, state) { apply(weakSet, states, [object, state]); }

  function domException(message, name) { return services.domException(message, name); }
  function needArguments(count, given, what) {
    if (given < count) {
      throw new TypeError('Failed to ' + what + ': ' + count + ' argument' + (count > 1 ? 's' : '') +
                          ' required, but only ' + given + ' present.');
    }
  }
  function newOnly(target, name) {
    if (target === undefined) {
      throw new TypeError("Failed to construct '" + name + "': Please use the 'new' operator, this DOM object " +
                          'constructor cannot be called as a function.');
    }
  }

  // --- bytes ---
  function encode(text) { return new PageUint8Array(native.encodeUTF8('' + text)); }
  function decode(bytes) { return native.decodeUTF8(bytes, false, false); }
  function concat(list) {
    var length = 0;
    for (var i = 0; i < list.length; i++) length += list[i].length;
    var out = new PageUint8Array(length);
    var at = 0;
    for (var k = 0; k < list.length; k++) {
      out.set(list[k], at);
      at += list[k].length;
    }
    return out;
  }
  // A copy of the bytes of an ArrayBuffer or a view; undefined for anything else.
  function bufferBytes(value) {
    if (objectToString.call(value) === '[object ArrayBuffer]') return new PageUint8Array(value.slice(0));
    if (isView(value)) return new PageUint8Array(value.buffer.slice(value.byteOffset, value.byteOffset + value.byteLength));
    return undefined;
  }
  function binaryString(bytes) {
    var out = '';
    for (var i = 0; i < bytes.length; i += 8192) out += apply(fromCharCode, null, bytes.subarray(i, i + 8192));
    return out;
  }

  // --- base64, as the window's atob and btoa ---
  var ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  var LOOKUP = {};
  for (var a = 0; a < 64; a++) LOOKUP[ALPHABET[a]] = a;
  function toBase64(binary) {
    var out = '';
    for (var i = 0; i < binary.length; i += 3) {
      var b0 = apply(charCodeAt, binary, [i]), b1 = apply(charCodeAt, binary, [i + 1]), b2 = apply(charCodeAt, binary, [i + 2]);
      var n = (b0 << 16) | ((b1 || 0) << 8) | (b2 || 0);
      out += ALPHABET[n >> 18] + ALPHABET[(n >> 12) & 63] +
             (i + 1 < binary.length ? ALPHABET[(n >> 6) & 63] : '=') + (i + 2 < binary.length ? ALPHABET[n & 63] : '=');
    }
    return out;
  }
  function btoa(data) {
    needArguments(1, arguments.length, "execute 'btoa' on 'Window'");
    data = '' + data;
    for (var i = 0; i < data.length; i++) {
      if (apply(charCodeAt, data, [i]) > 255) {
        throw domException("Failed to execute 'btoa' on 'Window': The string to be encoded contains characters " +
                           'outside of the Latin1 range.', 'InvalidCharacterError');
      }
    }
    return toBase64(data);
  }
  // The forgiving base64 decoder.
  function atob(data) {
    needArguments(1, arguments.length, "execute 'atob' on 'Window'");
    data = apply(stringReplace, '' + data, [/[\t\n\f\r ]/g, '']);
    if (data.length % 4 === 0) data = apply(stringReplace, data, [/==?$/, '']);
    if (data.length % 4 === 1 || /[^A-Za-z0-9+/]/.test(data)) {
      throw domException("Failed to execute 'atob' on 'Window': The string to be decoded is not correctly encoded.",
                         'InvalidCharacterError');
    }
    var out = '', buffer = 0, bits = 0;
    for (var i = 0; i < data.length; i++) {
      buffer = (buffer << 6) | LOOKUP[data[i]];
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        out += fromCharCode((buffer >> bits) & 255);
      }
    }
    return out;
  }
  lazy.atob = function () { return nativeFn(atob, 'atob'); };
  lazy.btoa = function () { return nativeFn(btoa, 'btoa'); };

  // A MIME type as Blob keeps it: lower case, or "" when not all printable ASCII.
  function blobType(type) {
    type = '' + type;
    return /[^\x20-\x7E]/.test(type) ? '' : apply(toLowerCase, type, []);
  }

  var made = null;
  function build() {
    if (made) return made;
    made = {};
    function method(proto, name, f) { services.value(proto, name, nativeFn(f, name)); }
    function getter(proto, name, get) { services.accessor(proto, name, get); }
    function tag(ctor, name) { defineProperty(ctor.prototype, toStringTag, {value: name, configurable: true}); }

    // --- Blob and File ---
    function partsBytes(parts, endings) {
      if (parts === undefined) return new PageUint8Array(0);
      if (parts === null || typeof parts !== 'object' || typeof parts[iterator] !== 'function') {
        throw new TypeError("Failed to construct 'Blob': The provided value cannot be converted to a sequence.");
      }
      var list = [];
      for (var part of parts) {
        var blob = peek(part, 'blob');
        var bytes = blob ? blob.bytes : bufferBytes(part);
        if (bytes === undefined) {
          var text = '' + part;
          if (endings === 'native') text = apply(stringReplace, text, [/\r\n|\r/g, '\n']);
          bytes = encode(text);
        }
        list.push(bytes);
      }
      return concat(list);
    }
    function makeBlob(object, bytes, type) {
      keep(object, {blob: true, bytes: bytes, type: type});
      return object;
    }
    var Blob = nativeFn(function Blob(parts, options) {
      newOnly(new.target, 'Blob');
      var type = options && options.type !== undefined ? blobType(options.type) : '';
      var endings = options && options.endings !== undefined ? '' + options.endings : 'transparent';
      return makeBlob(this, partsBytes(parts, endings), type);
    }, 'Blob');
    tag(Blob, 'Blob');
    getter(Blob.prototype, 'size', function () { return stateOf(this, 'blob').bytes.length; });
    getter(Blob.prototype, 'type', function () { return stateOf(this, 'blob').type; });
    method(Blob.prototype, 'slice', function slice(start, end, contentType) {
      var bytes = stateOf(this, 'blob').bytes;
      var size = bytes.length;
      function clamp(at, fallback) {
        if (at === undefined) return fallback;
        at = +at || 0;
        at = at < 0 ? Math.max(size + at, 0) : Math.min(at, size);
        return Math.trunc(at);
      }
      var from = clamp(start, 0), to = clamp(end, size);
      var copy = bytes.slice(from, Math.max(from, to));
      return makeBlob(Object.create(Blob.prototype), copy, contentType === undefined ? '' : blobType(contentType));
    });
    method(Blob.prototype, 'text', function text() {
      var state = stateOf(this, 'blob');
      return Promise.resolve(decode(state.bytes));
    });
    method(Blob.prototype, 'arrayBuffer', function arrayBuffer() {
      var state = stateOf(this, 'blob');
      return Promise.resolve(state.bytes.slice(0).buffer);
    });

    var File = nativeFn(function File(bits, name, options) {
      newOnly(new.target, 'File');
      needArguments(2, arguments.length, "construct 'File'");
      var type = options && options.type !== undefined ? blobType(options.type) : '';
      var endings = options && options.endings !== undefined ? '' + options.endings : 'transparent';
      var modified = options && options.lastModified !== undefined ? Math.trunc(+options.lastModified || 0) : Date.now();
      var state = {blob: true, file: true, bytes: partsBytes(bits, endings), type: type, name: '' + name,
                   lastModified: modified};
      keep(this, state);
      return this;
    }, 'File');
    setPrototypeOf(File, Blob);
    setPrototypeOf(File.prototype, Blob.prototype);
    tag(File, 'File');
    getter(File.prototype, 'name', function () { return stateOf(this, 'file').name; });
    getter(File.prototype, 'lastModified', function () { return stateOf(this, 'file').lastModified; });
    getter(File.prototype, 'webkitRelativePath', function () { stateOf(this, 'file'); return ''; });
    function makeFile(bytes, name, type) {
      var file = Object.create(File.prototype);
      keep(file, {blob: true, file: true, bytes: bytes, type: type, name: name, lastModified: Date.now()});
      return file;
    }

    // --- FileReader ---
    var EMPTY = 0, LOADING = 1, DONE = 2;
    var READER_EVENTS = ['loadstart', 'progress', 'load', 'abort', 'error', 'loadend'];
    var EventTarget = services.bindings.iface('EventTarget').ctor;
    var FileReader = nativeFn(function FileReader() {
      newOnly(new.target, 'FileReader');
      var self = construct(EventTarget, [], new.target);
      keep(self, {reader: true, readyState: EMPTY, result: null, error: null, run: 0});
      // The "on..." handlers are the object's own slots, read when its events fire (as the window's are).
      READER_EVENTS.forEach(function (type) {
        defineProperty(self, 'on' + type, {value: null, writable: true, enumerable: true, configurable: true});
      });
      return self;
    }, 'FileReader');
    setPrototypeOf(FileReader, EventTarget);
    defineProperty(FileReader, 'prototype', {value: Object.create(EventTarget.prototype)});
    defineProperty(FileReader.prototype, 'constructor', {value: FileReader, writable: true, configurable: true});
    tag(FileReader, 'FileReader');
    [['EMPTY', EMPTY], ['LOADING', LOADING], ['DONE', DONE]].forEach(function (pair) {
      defineProperty(FileReader, pair[0], {value: pair[1], enumerable: true});
      defineProperty(FileReader.prototype, pair[0], {value: pair[1], enumerable: true});
    });
    getter(FileReader.prototype, 'readyState', function () { return stateOf(this, 'reader').readyState; });
    getter(FileReader.prototype, 'result', function () { return stateOf(this, 'reader').result; });
    getter(FileReader.prototype, 'error', function () { return stateOf(this, 'reader').error; });
    function fireProgress(reader, type, total) {
      var init = services.port.newObject();
      init.lengthComputable = true;
      init.loaded = total;
      init.total = total;
      services.port.fire(services.engineOf(reader), type, init, null);
    }
    function read(reader, blob, as, encoding, name) {
      var state = stateOf(reader, 'reader');
      var source = peek(blob, 'blob');
      if (!source) {
        throw new TypeError("Failed to execute '" + name + "' on 'FileReader': parameter 1 is not of type 'Blob'.");
      }
      if (state.readyState === LOADING) {
        throw domException("Failed to execute '" + name + "' on 'FileReader': The object is already busy reading Blobs.",
                           'InvalidStateError');
      }
      state.readyState = LOADING;
      state.result = null;
      state.error = null;
      var run = ++state.run;
      var bytes = source.bytes;
      // The events come as tasks, as a browser's do; an abort in between ends the run.
      native.addTimer(function () {
        if (state.run !== run) return;
        fireProgress(reader, 'loadstart', bytes.length);
        if (state.run !== run) return;
        native.addTimer(function () {
          if (state.run !== run) return;
          var result;
          if (as === 'buffer') result = bytes.slice(0).buffer;
          else if (as === 'binary') result = binaryString(bytes);
          else if (as === 'url') result = 'data:' + (source.type || 'application/octet-stream') + ';base64,' + toBase64(binaryString(bytes));
          else result = decodeWith(bytes);
          fireProgress(reader, 'progress', bytes.length);
          if (state.run !== run) return;
          state.readyState = DONE;
          state.result = result;
          fireProgress(reader, 'load', bytes.length);
          if (state.run !== run || state.readyState === LOADING) return;
          fireProgress(reader, 'loadend', bytes.length);
        }, 0, [], false);
      }, 0, [], false);
    }
    method(FileReader.prototype, 'readAsText', function readAsText(blob, encoding) {
      needArguments(1, arguments.length, "execute 'readAsText' on 'FileReader'");
      read(this, blob, 'text', encoding, 'readAsText');
    });
    method(FileReader.prototype, 'readAsDataURL', function readAsDataURL(blob) {
      needArguments(1, arguments.length, "execute 'readAsDataURL' on 'FileReader'");
      read(this, blob, 'url', undefined, 'readAsDataURL');
    });
    method(FileReader.prototype, 'readAsArrayBuffer', function readAsArrayBuffer(blob) {
      needArguments(1, arguments.length, "execute 'readAsArrayBuffer' on 'FileReader'");
      read(this, blob, 'buffer', undefined, 'readAsArrayBuffer');
    });
    method(FileReader.prototype, 'readAsBinaryString', function readAsBinaryString(blob) {
      needArguments(1, arguments.length, "execute 'readAsBinaryString' on 'FileReader'");
      read(this, blob, 'binary', undefined, 'readAsBinaryString');
    });
    method(FileReader.prototype, 'abort', function abort() {
      var state = stateOf(this, 'reader');
      if (state.readyState !== LOADING) return;
      state.run++;
      state.readyState = DONE;
      state.result = null;
      fireProgress(this, 'abort', 0);
      fireProgress(this, 'loadend', 0);
    });

    // --- FormData ---
    function entryValue(value, filename, argumentsCount, what) {
      var blob = peek(value, 'blob');
      if (!blob) {
        if (argumentsCount > 2) {
          throw new TypeError("Failed to execute '" + what + "' on 'FormData': parameter 2 is not of type 'Blob'.");
        }
        return '' + value;
      }
      var name = filename !== undefined ? '' + filename : blob.file ? blob.name : 'blob';
      if (blob.file && filename === undefined) return value;
      var file = makeFile(blob.bytes, name, blob.type);
      if (blob.file) apply(weakGet, states, [file]).lastModified = blob.lastModified;
      return file;
    }
    var FormData = nativeFn(function FormData(form, submitter) {
      newOnly(new.target, 'FormData');
      var entries = [];
      if (form !== undefined) {
        var engine = services.engineOf(form);
        if (!engine || engine.nodeType !== 1 || engine.localName !== 'form') {
          throw new TypeError("Failed to construct 'FormData': parameter 1 is not of type 'HTMLFormElement'.");
        }
        var fields = services.port.formFields(engine, submitter === undefined || submitter === null
          ? null : services.engineOf(submitter));
        for (var i = 0; i < fields.length; i++) {
          var field = fields[i];
          entries.push(field[1] === null ? ['' + field[0], makeFile(new PageUint8Array(0), '', 'application/octet-stream')]
                                         : ['' + field[0], '' + field[1]]);
        }
      }
      keep(this, {form: true, entries: entries});
      return this;
    }, 'FormData');
    tag(FormData, 'FormData');
    method(FormData.prototype, 'append', function append(name, value, filename) {
      needArguments(2, arguments.length, "execute 'append' on 'FormData'");
      entriesOf(this).push(['' + name, entryValue(value, filename, arguments.length, 'append')]);
    });
    method(FormData.prototype, 'set', function set(name, value, filename) {
      needArguments(2, arguments.length, "execute 'set' on 'FormData'");
      var entries = entriesOf(this);
      name = '' + name;
      var entry = [name, entryValue(value, filename, arguments.length, 'set')];
      var at = -1;
      for (var i = 0; i < entries.length; i++) {
        if (entries[i][0] !== name) continue;
        if (at < 0) { at = i; entries[i] = entry; } else { entries.splice(i--, 1); }
      }
      if (at < 0) entries.push(entry);
    });
    method(FormData.prototype, 'get', function get(name) {
      needArguments(1, arguments.length, "execute 'get' on 'FormData'");
      var entries = entriesOf(this);
      name = '' + name;
      for (var i = 0; i < entries.length; i++) if (entries[i][0] === name) return entries[i][1];
      return null;
    });
    method(FormData.prototype, 'getAll', function getAll(name) {
      needArguments(1, arguments.length, "execute 'getAll' on 'FormData'");
      name = '' + name;
      return entriesOf(this).filter(function (e) { return e[0] === name; }).map(function (e) { return e[1]; });
    });
    method(FormData.prototype, 'has', function has(name) {
      needArguments(1, arguments.length, "execute 'has' on 'FormData'");
      name = '' + name;
      return entriesOf(this).some(function (e) { return e[0] === name; });
    });
    method(FormData.prototype, 'delete', function delete_(name) {
      needArguments(1, arguments.length, "execute 'delete' on 'FormData'");
      var entries = entriesOf(this);
      name = '' + name;
      for (var i = entries.length - 1; i >= 0; i--) if (entries[i][0] === name) entries.splice(i, 1);
    });
    defineProperty(FormData.prototype.delete, 'name', {value: 'delete'});
    function listIterator(list) { return apply(arrayValues, list, []); }
    method(FormData.prototype, 'entries', function entries() {
      return listIterator(entriesOf(this).map(function (e) { return [e[0], e[1]]; }));
    });
    method(FormData.prototype, 'keys', function keys() {
      return listIterator(entriesOf(this).map(function (e) { return e[0]; }));
    });
    method(FormData.prototype, 'values', function values() {
      return listIterator(entriesOf(this).map(function (e) { return e[1]; }));
    });
    method(FormData.prototype, 'forEach', function forEach(callback, thisArg) {
      if (typeof callback !== 'function') {
        throw new TypeError("Failed to execute 'forEach' on 'FormData': The callback provided as parameter 1 is not a function.");
      }
      var entries = entriesOf(this);
      for (var i = 0; i < entries.length; i++) apply(callback, thisArg, [entries[i][1], entries[i][0], this]);
    });
    defineProperty(FormData.prototype, iterator, {value: FormData.prototype.entries, writable: true, configurable: true});

    // --- TextEncoder and TextDecoder (UTF-8) ---
    var UTF8_LABELS = ['unicode-1-1-utf-8', 'unicode11utf8', 'unicode20utf8', 'utf-8', 'utf8', 'x-unicode20utf8'];
    // readAsText reads UTF-8 whatever encoding it is given.
    function decodeWith(bytes) { return decode(bytes); }
    var TextEncoder = nativeFn(function TextEncoder() {
      newOnly(new.target, 'TextEncoder');
      keep(this, {encoder: true});
      return this;
    }, 'TextEncoder');
    tag(TextEncoder, 'TextEncoder');
    getter(TextEncoder.prototype, 'encoding', function () { stateOf(this, 'encoder'); return 'utf-8'; });
    method(TextEncoder.prototype, 'encode', function encode_(input) {
      stateOf(this, 'encoder');
      return encode(input === undefined ? '' : input);
    });
    method(TextEncoder.prototype, 'encodeInto', function encodeInto(source, destination) {
      stateOf(this, 'encoder');
      needArguments(2, arguments.length, "execute 'encodeInto' on 'TextEncoder'");
      if (objectToString.call(destination) !== '[object Uint8Array]') {
        throw new TypeError("Failed to execute 'encodeInto' on 'TextEncoder': parameter 2 is not of type 'Uint8Array'.");
      }
      source = '' + source;
      var read = 0, written = 0;
      for (var i = 0; i < source.length;) {
        var code = source.codePointAt(i);
        var units = code > 0xFFFF ? 2 : 1;
        // A lone surrogate is written as U+FFFD.
        if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;
        var size = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (written + size > destination.length) break;
        if (size === 1) destination[written] = code;
        else {
          var bytes = encode(String.fromCodePoint(code));
          destination.set(bytes, written);
        }
        written += size;
        read += units;
        i += units;
      }
      return {read: read, written: written};
    });
    var TextDecoder = nativeFn(function TextDecoder(label, options) {
      newOnly(new.target, 'TextDecoder');
      var name = label === undefined ? 'utf-8' : apply(toLowerCase, apply(stringReplace, '' + label, [/^[\t\n\f\r ]+|[\t\n\f\r ]+$/g, '']), []);
      if (UTF8_LABELS.indexOf(name) < 0) {
        throw new RangeError("Failed to construct 'TextDecoder': The encoding label provided ('" + label + "') is invalid.");
      }
      keep(this, {decoder: true, fatal: !!(options && options.fatal), ignoreBOM: !!(options && options.ignoreBOM),
                  pending: new PageUint8Array(0), started: false});
      return this;
    }, 'TextDecoder');
    tag(TextDecoder, 'TextDecoder');
    getter(TextDecoder.prototype, 'encoding', function () { stateOf(this, 'decoder'); return 'utf-8'; });
    getter(TextDecoder.prototype, 'fatal', function () { return stateOf(this, 'decoder').fatal; });
    getter(TextDecoder.prototype, 'ignoreBOM', function () { return stateOf(this, 'decoder').ignoreBOM; });
    method(TextDecoder.prototype, 'decode', function decode_(input, options) {
      var state = stateOf(this, 'decoder');
      var bytes = input === undefined || input === null ? new PageUint8Array(0) : bufferBytes(input);
      if (bytes === undefined) {
        throw new TypeError("Failed to execute 'decode' on 'TextDecoder': The provided value is not of type " +
                            "'(ArrayBuffer or ArrayBufferView)'.");
      }
      if (state.pending.length) bytes = concat([state.pending, bytes]);
      var stream = !!(options && options.stream);
      var cut = bytes.length;
      if (stream) {
        // Keep an unfinished sequence at the end for the next call.
        for (var back = 1; back <= 3 && back <= bytes.length; back++) {
          var byte = bytes[bytes.length - back];
          if ((byte & 0xC0) === 0x80) continue;
          var length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
          if (length > back) cut = bytes.length - back;
          break;
        }
      }
      state.pending = bytes.slice(cut);
      var keepBOM = state.ignoreBOM || state.started;
      var text = native.decodeUTF8(bytes.subarray(0, cut), state.fatal, keepBOM);
      state.started = stream && cut > 0;
      if (!stream) state.pending = new PageUint8Array(0);
      if (text === null) {
        state.started = false;
        throw new TypeError("Failed to execute 'decode' on 'TextDecoder': The encoded data was not valid.");
      }
      return text;
    });

    made = {Blob: Blob, File: File, FileReader: FileReader, FormData: FormData, TextEncoder: TextEncoder,
            TextDecoder: TextDecoder, makeBlob: function (bytes, type) {
              return makeBlob(Object.create(Blob.prototype), bytes, type);
            }};
    return made;
  }
  ['Blob', 'File', 'FileReader', 'FormData', 'TextEncoder', 'TextDecoder'].forEach(function (name) {
    lazy[name] = function () { return build()[name]; };
  });

  // --- what fetch and XMLHttpRequest use ---
  function multipart(entries) {
    var boundary = '----KestraneFormBoundary';
    for (var i = 0; i < 16; i++) boundary += ALPHABET[Math.floor(apply(random, Math, []) * 62)];
    function quoted(text) { return apply(stringReplace, text, [/[\n\r"]/g, function (c) {
      return c === '\n' ? '%0A' : c === '\r' ? '%0D' : '%22';
    }]); }
    var parts = [];
    entries.forEach(function (entry) {
      var head = '--' + boundary + '\r\nContent-Disposition: form-data; name="' +
                 quoted(apply(stringReplace, entry[0], [/\r\n|\r|\n/g, '\r\n'])) + '"';
      var file = peek(entry[1], 'file');
      if (file) {
        parts.push(encode(head + '; filename="' + quoted(file.name) + '"\r\nContent-Type: ' +
                          (file.type || 'application/octet-stream') + '\r\n\r\n'));
        parts.push(file.bytes);
        parts.push(encode('\r\n'));
      } else {
        parts.push(encode(head + '\r\n\r\n' + apply(stringReplace, entry[1], [/\r\n|\r|\n/g, '\r\n']) + '\r\n'));
      }
    });
    parts.push(encode('--' + boundary + '--\r\n'));
    return [concat(parts), 'multipart/form-data; boundary=' + boundary];
  }
  var bodies = services.bodies;
  bodies.stateOf = stateOf;
  bodies.peek = peek;
  bodies.keep = keep;
  bodies.encode = encode;
  bodies.decode = decode;
  bodies.bufferBytes = bufferBytes;
  // [bytes, type (null: none)] of a body that fetch or XMLHttpRequest sends.
  bodies.extract = function (body) {
    if (typeof body === 'string') return [encode(body), 'text/plain;charset=UTF-8'];
    var bytes = bufferBytes(body);
    if (bytes) return [bytes, null];
    if (objectToString.call(body) === '[object URLSearchParams]') {
      return [encode('' + body), 'application/x-www-form-urlencoded;charset=UTF-8'];
    }
    var blob = peek(body, 'blob');
    if (blob) return [blob.bytes, blob.type || null];
    var form = peek(body, 'form');
    if (form) return multipart(form.entries);
    return [encode('' + body), 'text/plain;charset=UTF-8'];
  };
  bodies.blob = function (bytes, type) {
    return build().makeBlob(bytes instanceof PageUint8Array ? bytes : new PageUint8Array(bytes), blobType(type || ''));
  };
  // The entries of urlencoded text, as a FormData.
  bodies.formData = function (text) {
    var data = construct(build().FormData, []);
    var entries = entriesOf(data);
    ('' + text).split('&').forEach(function (pair) {
      if (!pair) return;
      var at = pair.indexOf('=');
      var name = at < 0 ? pair : pair.slice(0, at), value = at < 0 ? '' : pair.slice(at + 1);
      function plain(part) {
        try { return decodeURIComponent(apply(stringReplace, part, [/\+/g, ' '])); } catch (e) { return part; }
      }
      entries.push([plain(name), plain(value)]);
    });
    return data;
  };
  function entriesOf(object) { return stateOf(object, 'form').entries; }
  void global;
};
