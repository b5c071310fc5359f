// Turns a module's text into a script the engine can run: the engine's C
// interface has no module loader, so each module becomes a generator
// function whose first step registers its exports (getters, so importers
// see live bindings) and whose second step runs the module's body. Imported
// names become reads of the exporting module's bindings object, found by a
// scope analysis, so a local name that shadows an import is left alone.
// Classic scripts only have their `import()` calls rewritten. Runs in the
// DOM engine's context, once per machine; it answers text, never objects a
// page could hold.
'use strict';

var acorn = require('acorn');

var parseOptions = {ecmaVersion: 'latest', sourceType: 'module', allowHashBang: true};
var scriptOptions = {ecmaVersion: 'latest', sourceType: 'script', allowHashBang: true,
  allowReturnOutsideFunction: false, allowAwaitOutsideFunction: false};

function Scope(parent, isFunction) {
  this.parent = parent;
  this.isFunction = isFunction;
  this.names = Object.create(null);
}
Scope.prototype.functionScope = function () {
  var scope = this;
  while (!scope.isFunction) scope = scope.parent;
  return scope;
};
Scope.prototype.resolve = function (name) {
  for (var scope = this; scope; scope = scope.parent) {
    if (name in scope.names) return scope;
  }
  return null;
};

function isNode(value) { return value !== null && typeof value === 'object' && typeof value.type === 'string'; }

function nameOf(node) { return node.type === 'Identifier' ? node.name : String(node.value); }

// The names a binding pattern declares.
function patternNames(pattern, out) {
  switch (pattern.type) {
    case 'Identifier': out.push(pattern.name); break;
    case 'ObjectPattern':
      pattern.properties.forEach(function (property) {
        patternNames(property.type === 'RestElement' ? property.argument : property.value, out);
      });
      break;
    case 'ArrayPattern': pattern.elements.forEach(function (element) { if (element) patternNames(element, out); }); break;
    case 'RestElement': patternNames(pattern.argument, out); break;
    case 'AssignmentPattern': patternNames(pattern.left, out); break;
  }
  return out;
}

// Newlines only: a removed statement keeps the lines after it where they were.
function blankedLines(text) { return text.replace(/[^\n\r\u2028\u2029]/g, ''); }

function Analysis(source, program) {
  this.source = source;
  this.edits = [];
  this.references = [];     // {node, scope, callee, shorthand, functionDepth}
  this.dynamicImports = [];
  this.metas = [];
  this.names = Object.create(null);
  this.topLevelAwait = false;
  this.module = new Scope(null, true);
  this.program = program;
}

Analysis.prototype.declare = function (scope, name) {
  scope.names[name] = true;
  this.names[name] = true;
};
Analysis.prototype.declarePattern = function (scope, pattern, state) {
  var self = this;
  patternNames(pattern, []).forEach(function (name) { self.declare(scope, name); });
  this.walkPatternDefaults(pattern, state);
};
// Defaults and computed keys inside a binding pattern are expressions.
Analysis.prototype.walkPatternDefaults = function (pattern, state) {
  var self = this;
  switch (pattern.type) {
    case 'ObjectPattern':
      pattern.properties.forEach(function (property) {
        if (property.type === 'RestElement') { self.walkPatternDefaults(property.argument, state); return; }
        if (property.computed) self.walk(property.key, state);
        self.walkPatternDefaults(property.value, state);
      });
      break;
    case 'ArrayPattern': pattern.elements.forEach(function (element) { if (element) self.walkPatternDefaults(element, state); }); break;
    case 'RestElement': this.walkPatternDefaults(pattern.argument, state); break;
    case 'AssignmentPattern': this.walkPatternDefaults(pattern.left, state); this.walk(pattern.right, state); break;
  }
};

// Declarations a block (or a function's body, or the module) makes before
// anything in it runs: let, const, class and functions; `var`s go to the
// function scope wherever they stand.
Analysis.prototype.hoist = function (statements, scope) {
  var self = this;
  statements.forEach(function (statement) {
    var declaration = statement;
    if (statement.type === 'ExportNamedDeclaration' || statement.type === 'ExportDefaultDeclaration') {
      declaration = statement.declaration;
      if (!declaration) return;
    }
    if (declaration.type === 'VariableDeclaration' && declaration.kind !== 'var') {
      declaration.declarations.forEach(function (d) {
        patternNames(d.id, []).forEach(function (name) { self.declare(scope, name); });
      });
    } else if ((declaration.type === 'FunctionDeclaration' || declaration.type === 'ClassDeclaration') && declaration.id) {
      self.declare(scope, declaration.id.name);
    }
  });
  this.hoistVars(statements, scope.functionScope());
};
Analysis.prototype.hoistVars = function (node, scope) {
  var self = this;
  if (Array.isArray(node)) { node.forEach(function (child) { self.hoistVars(child, scope); }); return; }
  if (!isNode(node)) return;
  switch (node.type) {
    case 'FunctionDeclaration': case 'FunctionExpression': case 'ArrowFunctionExpression':
    case 'ClassDeclaration': case 'ClassExpression':
      return;
    case 'VariableDeclaration':
      if (node.kind === 'var') {
        node.declarations.forEach(function (d) {
          patternNames(d.id, []).forEach(function (name) { self.declare(scope, name); });
        });
      }
      node.declarations.forEach(function (d) { self.hoistVars(d.init, scope); });
      return;
  }
  for (var key in node) {
    if (key === 'type' || key === 'start' || key === 'end') continue;
    var value = node[key];
    if (Array.isArray(value) || isNode(value)) this.hoistVars(value, scope);
  }
};

Analysis.prototype.walkFunction = function (node, state) {
  var self = this;
  var outer = state.scope;
  if (node.type === 'FunctionExpression' && node.id) {
    outer = new Scope(outer, false);
    this.declare(outer, node.id.name);
  }
  var scope = new Scope(outer, true);
  var inner = {scope: scope, functionDepth: state.functionDepth + 1,
               plainDepth: node.type === 'ArrowFunctionExpression' ? state.plainDepth : state.plainDepth + 1};
  node.params.forEach(function (param) { self.declarePattern(scope, param, inner); });
  if (node.body.type === 'BlockStatement') {
    this.hoist(node.body.body, scope);
    node.body.body.forEach(function (statement) { self.walk(statement, inner); });
  } else {
    this.walk(node.body, inner);
  }
};

Analysis.prototype.walkClass = function (node, state) {
  var self = this;
  if (node.superClass) this.walk(node.superClass, state);
  var scope = new Scope(state.scope, false);
  if (node.id) this.declare(scope, node.id.name);
  var inner = {scope: scope, functionDepth: state.functionDepth, plainDepth: state.plainDepth};
  // Field initialisers and static blocks run as methods do.
  var member = {scope: new Scope(scope, true), functionDepth: state.functionDepth + 1, plainDepth: state.plainDepth + 1};
  node.body.body.forEach(function (element) {
    if (element.computed) self.walk(element.key, inner);
    if (element.type === 'MethodDefinition') self.walkFunction(element.value, inner);
    else if (element.type === 'PropertyDefinition') { if (element.value) self.walk(element.value, member); }
    else if (element.type === 'StaticBlock') {
      var block = {scope: new Scope(scope, true), functionDepth: state.functionDepth + 1, plainDepth: state.plainDepth + 1};
      self.hoist(element.body, block.scope);
      element.body.forEach(function (statement) { self.walk(statement, block); });
    }
  });
};

Analysis.prototype.walkBlock = function (statements, state) {
  var self = this;
  var inner = {scope: new Scope(state.scope, false), functionDepth: state.functionDepth, plainDepth: state.plainDepth};
  this.hoist(statements, inner.scope);
  statements.forEach(function (statement) { self.walk(statement, inner); });
};

Analysis.prototype.reference = function (node, state, parent) {
  this.names[node.name] = true;
  this.references.push({node: node, scope: state.scope, functionDepth: state.functionDepth, plainDepth: state.plainDepth,
                        callee: !!parent && ((parent.type === 'CallExpression' && parent.callee === node) ||
                                             (parent.type === 'TaggedTemplateExpression' && parent.tag === node))});
};

Analysis.prototype.walk = function (node, state, parent) {
  var self = this;
  if (!isNode(node)) return;
  switch (node.type) {
    case 'Identifier':
      this.reference(node, state, parent);
      return;
    case 'FunctionDeclaration':
      this.walkFunction(node, state);
      return;
    case 'FunctionExpression': case 'ArrowFunctionExpression':
      this.walkFunction(node, state);
      return;
    case 'ClassDeclaration': case 'ClassExpression':
      this.walkClass(node, state);
      return;
    case 'VariableDeclaration':
      node.declarations.forEach(function (d) {
        self.walkPatternDefaults(d.id, state);
        if (d.init) self.walk(d.init, state, d);
      });
      return;
    case 'BlockStatement':
      this.walkBlock(node.body, state);
      return;
    case 'StaticBlock':
      return;
    case 'ForStatement': case 'ForInStatement': case 'ForOfStatement': {
      var loop = {scope: new Scope(state.scope, false), functionDepth: state.functionDepth, plainDepth: state.plainDepth};
      var head = node.type === 'ForStatement' ? node.init : node.left;
      if (head && head.type === 'VariableDeclaration' && head.kind !== 'var') {
        head.declarations.forEach(function (d) {
          patternNames(d.id, []).forEach(function (name) { self.declare(loop.scope, name); });
        });
      }
      if (node.type === 'ForOfStatement' && node.await && state.functionDepth === 0) this.topLevelAwait = true;
      ['init', 'test', 'update', 'left', 'right'].forEach(function (key) {
        if (node[key]) self.walkTarget(node[key], loop, node);
      });
      this.walk(node.body, loop, node);
      return;
    }
    case 'CatchClause': {
      var caught = {scope: new Scope(state.scope, false), functionDepth: state.functionDepth, plainDepth: state.plainDepth};
      if (node.param) this.declarePattern(caught.scope, node.param, caught);
      this.walk(node.body, caught, node);
      return;
    }
    case 'SwitchStatement':
      this.walk(node.discriminant, state, node);
      var cases = {scope: new Scope(state.scope, false), functionDepth: state.functionDepth, plainDepth: state.plainDepth};
      var all = [];
      node.cases.forEach(function (c) { all = all.concat(c.consequent); });
      this.hoist(all, cases.scope);
      node.cases.forEach(function (c) {
        if (c.test) self.walk(c.test, cases, c);
        c.consequent.forEach(function (statement) { self.walk(statement, cases, c); });
      });
      return;
    case 'MemberExpression':
      this.walk(node.object, state, node);
      if (node.computed) this.walk(node.property, state, node);
      return;
    case 'Property':
      if (node.computed) this.walk(node.key, state, node);
      if (node.shorthand && node.value.type === 'Identifier') {
        this.reference(node.value, state, null);
        this.references[this.references.length - 1].shorthand = true;
        return;
      }
      this.walk(node.value, state, node);
      return;
    case 'LabeledStatement':
      this.walk(node.body, state, node);
      return;
    case 'BreakStatement': case 'ContinueStatement':
      return;
    case 'MetaProperty':
      if (node.meta.name === 'import') this.metas.push(node);
      return;
    case 'ImportExpression':
      this.dynamicImports.push(node);
      this.walk(node.source, state, node);
      return;
    case 'AwaitExpression':
      if (state.functionDepth === 0) this.topLevelAwait = true;
      this.walk(node.argument, state, node);
      return;
    case 'AssignmentExpression':
      this.walkTarget(node.left, state, node);
      this.walk(node.right, state, node);
      return;
    case 'PrivateIdentifier': case 'Literal': case 'ThisExpression': case 'Super': case 'TemplateElement':
      return;
  }
  for (var key in node) {
    if (key === 'type' || key === 'start' || key === 'end') continue;
    var value = node[key];
    if (Array.isArray(value)) value.forEach(function (child) { self.walk(child, state, node); });
    else if (isNode(value)) this.walk(value, state, node);
  }
};
// The target of an assignment or a loop's head: names there are references
// (assigning to an import throws, as it must); declarations declare.
Analysis.prototype.walkTarget = function (node, state, parent) {
  var self = this;
  if (!isNode(node)) return;
  switch (node.type) {
    case 'VariableDeclaration': this.walk(node, state, parent); return;
    case 'ObjectPattern':
      node.properties.forEach(function (property) {
        if (property.type === 'RestElement') { self.walkTarget(property.argument, state, property); return; }
        if (property.computed) self.walk(property.key, state, property);
        if (property.shorthand && property.value.type === 'Identifier') {
          self.reference(property.value, state, null);
          self.references[self.references.length - 1].shorthand = true;
          return;
        }
        self.walkTarget(property.value, state, property);
      });
      return;
    case 'ArrayPattern': node.elements.forEach(function (element) { self.walkTarget(element, state, node); }); return;
    case 'RestElement': this.walkTarget(node.argument, state, node); return;
    case 'AssignmentPattern':
      if (node.left.type === 'Identifier') {
        this.reference(node.left, state, null);
        // `{a = 1} = o`: shorthand with a default; the key stays, the target moves.
        if (parent && parent.type === 'Property' && parent.shorthand) {
          this.references[this.references.length - 1].shorthand = true;
        }
      } else {
        this.walkTarget(node.left, state, node);
      }
      this.walk(node.right, state, node);
      return;
  }
  this.walk(node, state, parent);
};

Analysis.prototype.edit = function (start, end, text) { this.edits.push({start: start, end: end, text: text}); };

Analysis.prototype.output = function () {
  var source = this.source;
  var edits = this.edits.sort(function (a, b) { return a.start - b.start || a.end - b.end; });
  var out = '';
  var at = 0;
  edits.forEach(function (edit) {
    out += source.slice(at, edit.start) + edit.text;
    at = Math.max(at, edit.end);
  });
  return out + source.slice(at);
};

function isIdentifierName(name) { return /^[A-Za-z_$][\w$]*$/.test(name); }
function member(object, name) { return isIdentifierName(name) ? object + '.' + name : object + '[' + JSON.stringify(name) + ']'; }

// A name for what the rewrite adds that no name of the module starts with.
function freePrefix(names) {
  var prefix = '__k';
  var taken = Object.keys(names);
  while (taken.some(function (name) { return name.indexOf(prefix) === 0; })) prefix += '$';
  return prefix;
}

function syntaxError(error, source) {
  var where = error.loc || acorn.getLineInfo(source, error.pos || 0);
  // acorn appends " (line:column)"; the record carries them apart.
  return {error: String(error.message).replace(/ \(\d+:\d+\)$/, ''), line: where.line, column: where.column + 1};
}

// The parts of the `export default function` before its parameters, where
// an anonymous one is given the name the rewrite binds it to.
function parenthesisOffset(source, declaration) {
  var end = declaration.params.length ? declaration.params[0].start : declaration.body.start;
  var tokens = acorn.tokenizer(source.slice(declaration.start, end), {ecmaVersion: 'latest'});
  for (var token = tokens.getToken(); token.type !== acorn.tokTypes.eof; token = tokens.getToken()) {
    if (token.type === acorn.tokTypes.parenL) return declaration.start + token.start;
  }
  return end;
}

// A module's text to {code, meta} (meta as JSON text), or {error, line, column}.
function compileModule(source) {
  source = String(source);
  var program;
  try {
    program = acorn.parse(source, parseOptions);
  } catch (error) {
    if (error instanceof SyntaxError) return syntaxError(error, source);
    throw error;
  }
  var analysis = new Analysis(source, program);
  var requests = [];
  var requestIndex = Object.create(null);
  function request(specifier) {
    if (!(specifier in requestIndex)) {
      requestIndex[specifier] = requests.length;
      requests.push(specifier);
    }
    return requestIndex[specifier];
  }
  var imports = Object.create(null);   // local name -> {request, name ('*' for the namespace)}
  var slots = [];                      // [request, 'b' (bindings) or 'n' (namespace)]
  var slotIndex = Object.create(null);
  function slot(requestNumber, kind) {
    var key = requestNumber + kind;
    if (!(key in slotIndex)) {
      slotIndex[key] = slots.length;
      slots.push([requestNumber, kind]);
    }
    return slotIndex[key];
  }
  var named = [];
  var locals = [];                     // [exported name, local name]
  var localExports = [];               // export {a as b}: resolved once the imports are known
  var indirect = [];                   // [exported name, request, import name]
  var stars = [];
  var defaultLocal = null;
  var anonymousDefault = null;
  var state = {scope: analysis.module, functionDepth: 0, plainDepth: 0};

  // A hashbang line is a comment only at the very start of a text.
  if (source.slice(0, 2) === '#!') analysis.edit(0, 2, '//');
  analysis.hoist(program.body, analysis.module);
  program.body.forEach(function (statement) {
    switch (statement.type) {
      case 'ImportDeclaration': {
        var from = request(statement.source.value);
        statement.specifiers.forEach(function (specifier) {
          var local = specifier.local.name;
          analysis.declare(analysis.module, local);
          if (specifier.type === 'ImportNamespaceSpecifier') {
            imports[local] = {request: from, name: '*'};
          } else {
            var name = specifier.type === 'ImportDefaultSpecifier' ? 'default' : nameOf(specifier.imported);
            imports[local] = {request: from, name: name};
            named.push([from, name]);
          }
        });
        analysis.edit(statement.start, statement.end, blankedLines(source.slice(statement.start, statement.end)));
        return;
      }
      case 'ExportAllDeclaration': {
        var all = request(statement.source.value);
        if (statement.exported) indirect.push([nameOf(statement.exported), all, '*']);
        else stars.push(all);
        analysis.edit(statement.start, statement.end, blankedLines(source.slice(statement.start, statement.end)));
        return;
      }
      case 'ExportNamedDeclaration': {
        if (statement.declaration) {
          var declaration = statement.declaration;
          analysis.edit(statement.start, declaration.start, '');
          var declared = declaration.type === 'VariableDeclaration'
            ? declaration.declarations.reduce(function (names, d) { return patternNames(d.id, names); }, [])
            : [declaration.id.name];
          declared.forEach(function (name) { locals.push([name, name]); });
          analysis.walk(declaration, state, statement);
          return;
        }
        if (statement.source) {
          var source_ = request(statement.source.value);
          statement.specifiers.forEach(function (specifier) {
            indirect.push([nameOf(specifier.exported), source_, nameOf(specifier.local)]);
          });
        } else {
          statement.specifiers.forEach(function (specifier) {
            localExports.push([nameOf(specifier.exported), specifier.local.name]);
          });
        }
        analysis.edit(statement.start, statement.end, blankedLines(source.slice(statement.start, statement.end)));
        return;
      }
      case 'ExportDefaultDeclaration': {
        var value = statement.declaration;
        var hoisted = value.type === 'FunctionDeclaration' || (value.type === 'ClassDeclaration' && value.id);
        if (hoisted && value.id) {
          analysis.edit(statement.start, value.start, '');
          defaultLocal = value.id.name;
        } else if (hoisted) {
          analysis.edit(statement.start, value.start, '');
          anonymousDefault = true;
          analysis.edit(parenthesisOffset(source, value), parenthesisOffset(source, value), ' @default@');
        } else {
          analysis.edit(statement.start, value.start, 'const @default@ = {default: ');
          analysis.edit(value.end, value.end, '}.default;');
        }
        if (!defaultLocal) defaultLocal = '@default@';
        locals.push(['default', defaultLocal]);
        analysis.walk(value, state, statement);
        return;
      }
    }
    analysis.walk(statement, state, program);
  });

  var prefix = freePrefix(analysis.names);
  var handle = prefix;
  function slotName(index) { return prefix + 'I' + index; }
  var defaultName = prefix + 'default';

  // `export {a}` of an imported name re-exports the import's binding.
  localExports.forEach(function (entry) {
    var imported = imports[entry[1]];
    if (imported) indirect.push([entry[0], imported.request, imported.name]);
    else locals.push(entry);
  });

  analysis.references.forEach(function (reference) {
    var name = reference.node.name;
    var found = reference.scope.resolve(name);
    var replacement = null;
    if (found === analysis.module && imports[name]) {
      var imported = imports[name];
      replacement = imported.name === '*' ? slotName(slot(imported.request, 'n'))
                                          : member(slotName(slot(imported.request, 'b')), imported.name);
      if (reference.callee && imported.name !== '*') replacement = '(0, ' + replacement + ')';
    } else if (!found && name === 'arguments' && reference.plainDepth === 0) {
      // No function's arguments at the top: the global's, if any.
      replacement = handle + '.g.arguments';
    }
    if (replacement === null) return;
    var node = reference.node;
    analysis.edit(node.start, node.end, reference.shorthand ? name + ': ' + replacement : replacement);
  });
  analysis.dynamicImports.forEach(function (node) {
    analysis.edit(node.start, node.source.start, handle + '.i(');
    analysis.edit(node.source.end, node.end, ')');
  });
  analysis.metas.forEach(function (node) { analysis.edit(node.start, node.end, handle + '.m'); });
  analysis.edits.forEach(function (edit) { edit.text = edit.text.split('@default@').join(defaultName); });

  var getters = locals.map(function (entry) {
    var local = entry[1] === '@default@' ? defaultName : entry[1];
    return JSON.stringify(entry[0]) + ': function () { return ' + local + '; }';
  });
  var parameters = [handle];
  for (var i = 0; i < slots.length; i++) parameters.push(slotName(i));
  var prelude = '"use strict";' + handle + '.e({' + getters.join(', ') + '});' +
    (anonymousDefault ? handle + '.n(' + defaultName + ');' : '') + 'yield;';
  var code = '(' + (analysis.topLevelAwait ? 'async ' : '') + 'function* (' + parameters.join(', ') + ') {' + prelude +
    analysis.output() + '\n})';
  var meta = {requests: requests, slots: slots, named: named, locals: locals.map(function (entry) { return entry[0]; }),
              indirect: indirect, stars: stars, async: analysis.topLevelAwait};
  return {code: code, meta: JSON.stringify(meta)};
}

// A quick look for an `import(` outside the module syntax: most scripts
// have none and are not parsed at all.
var mayImport = /\bimport\s*(\(|\/[*/])/;

// A classic script's text with each `import(x)` made `call(x, base)`; the
// text as it is when it has none or does not parse (the engine then tells
// the page of the error as usual).
function rewriteScript(source, call, base) {
  source = String(source);
  if (!mayImport.test(source)) return source;
  var program;
  try {
    program = acorn.parse(source, scriptOptions);
  } catch (error) {
    return source;
  }
  var found = [];
  (function walk(node) {
    if (Array.isArray(node)) { node.forEach(walk); return; }
    if (!isNode(node)) return;
    if (node.type === 'ImportExpression') found.push(node);
    for (var key in node) {
      if (key !== 'type' && key !== 'start' && key !== 'end') walk(node[key]);
    }
  })(program);
  if (!found.length) return source;
  var analysis = new Analysis(source, program);
  found.forEach(function (node) {
    analysis.edit(node.start, node.source.start, call + '(');
    analysis.edit(node.source.end, node.end, ', ' + JSON.stringify(String(base)) + ')');
  });
  return analysis.output();
}

module.exports = {compileModule: compileModule, rewriteScript: rewriteScript, mayImport: mayImport};
