const call = () =>
  fetch('/noop', { method: 'POST', body: JSON.stringify({ name: 'bench' }) }).then((r) =>
    r.arrayBuffer(),
  );
